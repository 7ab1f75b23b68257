#include "../support/test_env.h"
#include "app/app.h"
#include "app/args.h"
#include "app/intake.h"
#include "app/transcript_actions.h"
#include "app/updates.h"
#include "theme/look.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace parlowen {
namespace {

using Args = std::vector<std::string>;

TEST(StartArgs, ModesAndTheme) {
    struct Case {
        Args args;
        bool auto_update;
        std::optional<Theme> theme;
    };
    const Case cases[] = {
        {{}, false, {}},
        {{"--auto-update"}, true, {}},
        {{"x.mp3", "--auto-update"}, false, {}}, // only as the first argument
        {{"--auto-update", "--shots", "out"}, true, {}},
        {{"a", "--shots", "out", "--theme", "dark"}, false, Theme::Dark},
        {{"--theme", "light", "--theme", "dark"}, false, Theme::Light}, // first counts
        {{"--theme", "blue", "--theme", "dark"}, false, {}},            // first counts
        {{"--theme"}, false, {}},
        {{"--THEME", "dark"}, false, {}}, // names are case-sensitive
    };
    for (const auto &c : cases) {
        const StartArgs got = parse_start_args(c.args);
        const std::string where = ::testing::PrintToString(c.args);
        EXPECT_EQ(got.auto_update, c.auto_update) << where;
        EXPECT_EQ(got.theme, c.theme) << where;
    }
}

TEST(StartArgs, MediaPathsAreExistingFilesInOrder) {
    const auto dir = make_temp_folder("parlowen-args-");
    write_file(dir / "b.mp3", "x");
    write_file(dir / "a.txt", "x");
    write_file(dir / "--odd.mp3", "x");
    std::filesystem::create_directory(dir / "folder.mp3");
    const Args args = {(dir / "b.mp3").string(),       "--auto-update",
                       (dir / "missing.mp3").string(), (dir / "folder.mp3").string(),
                       (dir / "a.txt").string(),       "--odd.mp3"};
    const auto got = media_paths_in(args);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], dir / "b.mp3");
    EXPECT_EQ(got[1], dir / "a.txt"); // not a media file, but intake reports that, not start-up
    std::filesystem::remove_all(dir);
}

// A file manager's "Open with" starts the program with one argument per chosen file, exactly as
// the files are named: spaces, punctuation and any bytes the name holds reach the list unchanged.
TEST(StartArgs, OpenWithPathsJoinTheListAsNamed) {
    const auto dir = make_temp_folder("parlowen-open-with-");
    const std::vector<std::string> names = {
        "Interview (final) 2024.mp3", "R\u00e9union d\u2019\u00e9quipe.M4A", "\u4f1a\u8bae \u5f55\u97f3.wav",
        "  leading spaces.mkv", "not UTF-8 \xE9t\xE9.ogg"};
    Args args;
    for (const auto &name : names) {
        write_file(dir / name, "x");
        args.push_back((dir / name).string());
    }
    App app;
    auto [tx, rx] = make_channel<ProbeResult>();
    app.files.probe_sender = std::move(tx);
    add_files(app, media_paths_in(args));
    ASSERT_EQ(app.files.jobs.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(app.files.jobs[i].path.string(), args[i]) << i;
    EXPECT_EQ(app.files.jobs[1].name, "R\u00e9union d\u2019\u00e9quipe.M4A");
    EXPECT_EQ(app.files.jobs[3].name, "  leading spaces.mkv");
    EXPECT_TRUE(app.files.jobs[3].is_video);
    EXPECT_EQ(app.files.jobs[4].name, "not UTF-8 \uFFFDt\uFFFD.ogg"); // shown readable, opened as named
    EXPECT_EQ(app.files.intake_notice, std::nullopt);
    std::filesystem::remove_all(dir);
}

TEST(Shortcuts, CtrlIsNeededAndExtraModifiersDoNotPreventAMatch) {
    EXPECT_EQ(match_shortcut('o', true, false), Shortcut::Open);
    EXPECT_EQ(match_shortcut('o', true, true), Shortcut::Open);
    EXPECT_EQ(match_shortcut('\r', true, false), Shortcut::Start);
    EXPECT_EQ(match_shortcut('f', true, false), Shortcut::Find);
    EXPECT_EQ(match_shortcut('s', true, true), Shortcut::Save); // Ctrl+Shift+S also saves
    EXPECT_EQ(match_shortcut('c', true, true), Shortcut::CopyText);
    EXPECT_EQ(match_shortcut('c', true, false), std::nullopt); // plain Ctrl+C stays with the widgets
    EXPECT_EQ(match_shortcut('s', false, false), std::nullopt);
    EXPECT_EQ(match_shortcut('x', true, false), std::nullopt);
    // Undo and redo of corrections, unless a text field has the keyboard: then they are its own.
    EXPECT_EQ(match_shortcut('z', true, false), Shortcut::Undo);
    EXPECT_EQ(match_shortcut('z', true, true), Shortcut::Redo);
    EXPECT_EQ(match_shortcut('y', true, false), Shortcut::Redo);
    EXPECT_EQ(match_shortcut('z', true, false, true), std::nullopt);
    EXPECT_EQ(match_shortcut('y', true, false, true), std::nullopt);
    // Playing goes on while typing: a correction is typed while listening.
    EXPECT_EQ(match_shortcut('k', true, false, true), Shortcut::PlayPause);
    EXPECT_EQ(match_shortcut('j', true, false), Shortcut::SkipBack);
    EXPECT_EQ(match_shortcut('l', true, true), Shortcut::SkipForward);
}

TEST(UpdateScheduling, DueAfterAFullDayOnly) {
    const std::uint64_t now = 1'800'000'000;
    auto settings = [](bool on, std::uint64_t last) { return Settings{on, last, "auto", "small"}; };
    EXPECT_TRUE(update_check_due(settings(true, 0), now));
    EXPECT_TRUE(update_check_due(settings(true, now - 86'400), now));
    EXPECT_FALSE(update_check_due(settings(true, now - 86'399), now));
    EXPECT_FALSE(update_check_due(settings(true, now + 100), now)); // clock set back
    EXPECT_FALSE(update_check_due(settings(false, 0), now));
}

TEST(ThemeChoice, FirstThemeArgumentDecidesElseTheDesktop) {
    const struct {
        Args args;
        bool desktop_dark;
        Theme expected;
    } cases[] = {
        {{"--theme", "dark"}, false, Theme::Dark},
        {{"--theme", "light"}, true, Theme::Light},
        {{"--theme", "Dark"}, false, Theme::Light}, // not exactly "dark": the desktop decides
        {{"--theme", "Dark"}, true, Theme::Dark},
        {{"a.mp3", "--theme"}, true, Theme::Dark}, // last argument: ignored
        {{"--theme", "light", "--theme", "dark"}, true, Theme::Light},
        {{"--theme", "blue", "--theme", "dark"}, false, Theme::Light}, // only the first counts
        {{}, false, Theme::Light},
        {{}, true, Theme::Dark},
    };
    for (const auto &c : cases) {
        const Theme got = choose_theme(parse_start_args(c.args).theme, c.desktop_dark);
        EXPECT_EQ(got, c.expected) << testing::PrintToString(c.args) << " desktop dark " << c.desktop_dark;
    }
}

// "parlowen 'Team demo.mp4'" in the file's folder: the job keeps that folder, so the text is
// saved beside the file even after the working directory changed, and with no Documents folder
// to fall back on.
TEST(StartArgs, ABareFileNameIsSavedBesideTheFileFromAnyWorkingDirectory) {
    const auto dir = make_temp_folder("parlowen-bare-name-");
    write_file(dir / "Team demo.mp4", "x");
    const auto started_in = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    const auto paths = media_paths_in({"Team demo.mp4"});
    std::filesystem::current_path(started_in);
    ASSERT_EQ(paths, std::vector<std::filesystem::path>{dir / "Team demo.mp4"});

    const ScopedEnvironment profile("USERPROFILE", dir / "no profile");
    App app;
    auto [tx, rx] = make_channel<ProbeResult>();
    app.files.probe_sender = std::move(tx);
    add_files(app, paths);
    ASSERT_EQ(app.files.jobs.size(), 1u);
    append_segment(app.files.jobs[0], Segment{" Hello.", 0, 1000});
    save_transcript(app, ExportFormat::Txt);
    EXPECT_EQ(app.transcript_view.saved_file, dir / "Team demo.txt")
        << app.transcript_view.save_error.value_or("");
    EXPECT_EQ(read_file(dir / "Team demo.txt"), "[00:00:00]\nHello.\n");
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace parlowen
