// The daily update check at start-up, with a recorder in place of the process start, and the
// hidden process's sequence against a scripted updater framework.

#include "../support/test_env.h"
#include "app/updates.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace parlowen {
namespace {

namespace fs = std::filesystem;
using std::chrono::system_clock;

// Seconds since 1970, since recorded_hooks turns it into a system_clock time. A fixed now lets the
// cases sit exactly on the edge of a day: kNow - 86'400 is due, kNow - 86'399 is not.
constexpr std::int64_t kNow = 1'800'000'000;
const fs::path kSelf = "/opt/parlowen/parlowen";

// Notes each requested start as program and arguments, and answers with start_succeeds. A refused
// start is noted as well, so the size of starts counts attempts, not successes.
struct StartRecorder {
    std::vector<std::pair<fs::path, std::vector<std::string>>> starts;
    bool start_succeeds = true;
};

// The clock value and the path are copied into the hooks, but the recorder is held by reference
// and has to outlive them.
UpdateScheduleHooks recorded_hooks(std::int64_t now, StartRecorder &recorder, fs::path self = kSelf) {
    UpdateScheduleHooks hooks;
    hooks.clock = [now] { return system_clock::time_point(std::chrono::seconds(now)); };
    hooks.executable = [self] { return self; };
    hooks.start = [&recorder](const fs::path &program, const std::vector<std::string> &args) {
        recorder.starts.emplace_back(program, args);
        return recorder.start_succeeds;
    };
    return hooks;
}

// The language is carried along so that comparing whole settings afterwards also covers a field
// that the update check has no business changing.
Settings with_check(std::uint64_t last, bool on = true) {
    Settings s;
    s.auto_update = on;
    s.last_update_check = last;
    s.language = "de";
    return s;
}

TEST(UpdateScheduling, StartsTheHiddenProcessOnceADayAndSavesTheTimeFirst) {
    ScopedDataFolder data;
    const fs::path file = data.root() / "Parlowen" / "settings.json";
    const struct {
        const char *name;
        std::optional<Settings> file; // none: no settings file
        // Seconds since 1970, signed so that a case can put the clock before that.
        std::int64_t clock;
        bool start_succeeds;
        fs::path self;
        // Whether the start hook is called at all; a call that reports failure still counts as
        // started.
        bool started;
        std::optional<std::uint64_t> saved_check; // none: the file is left as it was
    } cases[] = {
        {"first start, no file", std::nullopt, kNow, true, kSelf, true, kNow},
        {"exactly a day", with_check(kNow - 86'400), kNow, true, kSelf, true, kNow},
        {"a second short of a day", with_check(kNow - 86'399), kNow, true, kSelf, false, std::nullopt},
        {"last check in the future", with_check(kNow + 3'600), kNow, true, kSelf, false, std::nullopt},
        {"switched off", with_check(0, false), kNow, true, kSelf, false, std::nullopt},
        {"clock before 1970 reads as 0", with_check(0), -5, true, kSelf, false, std::nullopt},
        {"a start that fails keeps the time", with_check(0), kNow, false, kSelf, true, kNow},
        {"no executable path: saved, not started", with_check(0), kNow, true, fs::path(), false, kNow},
    };
    for (const auto &c : cases) {
        // Each case begins without the folder, or the time saved by the case before would decide
        // whether this one is due.
        fs::remove_all(data.root() / "Parlowen");
        if (c.file)
            save_settings(*c.file);
        // Taken after the case's own save, so that the comparison further down shows even a
        // rewrite that changes only the layout of the text.
        const std::string before = read_file(file);
        StartRecorder recorder;
        recorder.start_succeeds = c.start_succeeds;
        schedule_update_check_at_start(recorded_hooks(c.clock, recorder, c.self));

        // An assertion rather than an expectation, because starts[0] is read next and must exist.
        ASSERT_EQ(recorder.starts.size(), c.started ? 1u : 0u) << c.name;
        if (c.started) {
            EXPECT_EQ(recorder.starts[0].first, kSelf) << c.name;
            EXPECT_EQ(recorder.starts[0].second, std::vector<std::string>{"--auto-update"}) << c.name;
        }
        if (c.saved_check) {
            // Without a file the expected result is the default settings plus the new time.
            Settings expected = c.file.value_or(Settings{});
            expected.last_update_check = *c.saved_check;
            EXPECT_EQ(parse_settings(read_file(file)), expected) << c.name;
        } else {
            EXPECT_EQ(fs::exists(file), c.file.has_value()) << c.name;
            EXPECT_EQ(read_file(file), before) << c.name;
        }
    }
}

TEST(UpdateScheduling, AnUnwritableSettingsFileStartsTheProcessEveryTime) {
    ScopedDataFolder data;
    // The data folder cannot be made below a regular file, whoever runs the test.
    const fs::path blocker = data.root() / "not-a-folder";
    write_file(blocker, "x");
    const ScopedEnvironment data_folder("LOCALAPPDATA", blocker);
    StartRecorder recorder;
    schedule_update_check_at_start(recorded_hooks(kNow, recorder));
    // Only 60 seconds later: had the first call been able to save its time, this one would fall
    // short of a day and start nothing, leaving one start instead of two.
    schedule_update_check_at_start(recorded_hooks(kNow + 60, recorder));
    EXPECT_EQ(recorder.starts.size(), 2u);
}

// --- the hidden process ---------------------------------------------------------------------

// What a scripted framework answers.
struct FrameworkAnswers {
    // A full run takes two, one for the check and one for the download and hand-over. With 0 the
    // run ends before the check, with 1 right after it.
    int handles = 2; // how many handles it gives before it fails
    // Three outcomes in one value: an update, an empty optional for nothing newer, or an error.
    std::variant<std::optional<AvailableUpdate>, UpdaterError> check = std::optional<AvailableUpdate>{};
    std::optional<UpdaterError> download;
    std::optional<UpdaterError> hand_over;
};

// A framework that answers as the test says and notes every call with the handle it came to.
struct FrameworkScript {
    // One script is shared by all the managers made from it, so calls keeps a single order across
    // handles.
    FrameworkAnswers answers;
    std::vector<std::string> calls;
    int handles = 0;
};

// Holds the script by reference, so the script must outlive every manager. The number tells which
// handle a call came through.
class ScriptedManager : public UpdateManager {
  public:
    ScriptedManager(FrameworkScript &script, int number) : script_(script), number_(number) {}
    SemanticVersion current_version() const override { return {1, 4, 2, "beta.1", "7"}; }
    std::variant<std::optional<AvailableUpdate>, UpdaterError> check_for_update() override {
        note("check");
        return script_.answers.check;
    }
    std::optional<UpdaterError> download_update(const AvailableUpdate &update) override {
        note("download " + dotted_version(update.version));
        return script_.answers.download;
    }
    std::optional<UpdaterError> hand_over_update(const AvailableUpdate &update,
                                                 const HandOverChoices &c) override {
        // Spells the choices out in the noted text, so an unexpected restart, a missing silent or
        // a wait for some other process makes the comparison of calls fail.
        note("hand over " + update.package + (c.silent ? " silent" : "") + (c.restart ? " restart" : "") +
             (c.wait_for_process == current_process_id() ? " after this process" : " not waiting"));
        return script_.answers.hand_over;
    }

  private:
    void note(const std::string &call) { script_.calls.push_back(call + " #" + std::to_string(number_)); }
    FrameworkScript &script_;
    int number_;
};

// The count is compared before a handle is given and raised as it is given, so numbering starts at
// 1. With answers.handles at 1, the first request yields #1 and the second notes "no handle" and
// returns the error.
std::function<UpdateManagerResult()> framework(FrameworkScript &script) {
    return [&script]() -> UpdateManagerResult {
        if (script.handles == script.answers.handles) {
            script.calls.push_back("no handle");
            return UpdaterError{"not installed"};
        }
        return std::make_unique<ScriptedManager>(script, ++script.handles);
    };
}

TEST(AutoUpdate, ChecksThenDownloadsAndHandsOverWithAFreshHandleEndingAtTheFirstFailure) {
    const AvailableUpdate newer{{2, 0, 0, "", ""}, "parlowen-2.0.0"};
    // The check goes to handle 1, while download and hand-over share handle 2. A failing hand-over
    // leaves the same list, as the call is noted before its answer is returned.
    const std::vector<std::string> full = {"check #1", "download 2.0.0 #2",
                                           "hand over parlowen-2.0.0 silent after this process #2"};
    const struct {
        const char *name;
        FrameworkAnswers answers;
        std::vector<std::string> calls;
    } cases[] = {
        {"not installed", {0, newer, {}, {}}, {"no handle"}},
        {"check fails", {2, UpdaterError{"offline"}, {}, {}}, {"check #1"}},
        {"nothing newer", {2, std::optional<AvailableUpdate>{}, {}, {}}, {"check #1"}},
        {"no second handle", {1, newer, {}, {}}, {"check #1", "no handle"}},
        {"download fails", {2, newer, UpdaterError{"disk full"}, {}}, {"check #1", "download 2.0.0 #2"}},
        {"all goes well", {2, newer, {}, {}}, full},
        {"hand-over fails, and the process just ends", {2, newer, {}, UpdaterError{"busy"}}, full},
    };
    for (const auto &c : cases) {
        // A new script for each case, with no calls and a count of zero, so handle numbers start
        // again at 1.
        FrameworkScript script{c.answers, {}, 0};
        run_auto_update(framework(script));
        EXPECT_EQ(script.calls, c.calls) << c.name;
    }
}

TEST(AutoUpdate, TheVersionComesFromTheInstalledProgramElseReadsDev) {
    FrameworkScript script;
    // The parts 1, 4, 2, "beta.1" and "7" from ScriptedManager are joined with a hyphen before the
    // fourth and a plus sign before the fifth.
    EXPECT_EQ(installed_version_text(framework(script)), "1.4.2-beta.1+7");
    // This build is never installed through an installer framework.
    EXPECT_EQ(installed_version_text(), "0.1.1 (dev)");
}

} // namespace
} // namespace parlowen
