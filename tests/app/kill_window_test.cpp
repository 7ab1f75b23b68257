// Nothing heard is lost when the program is killed: SIGKILL at several moments of a batch leaves in
// the library a prefix of what an uninterrupted run keeps, with every segment that was on the
// screen a second before the kill; the next start goes on from there and ends with the same
// transcript as the uninterrupted run.
//
// The scripted model says " Hello world." at the start of every 30-second window it hears, each
// in a paragraph of its own. A run resumed after the segment of window k starts its windows 2 s
// after window k's start; the files are 19 windows and 2 s long, so that the resumed run's windows
// end exactly at the file's end and it says the words as often as the uninterrupted one (whose
// last window is those 2 s).

#include <gtest/gtest.h>

#include "../support/test_env.h"
#include "fixtures.h"
#include "library/library.h"
#include "running_app.h"

#include <csignal>
#include <filesystem>

namespace parlowen {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kSeconds = 19 * 30 + 2;
constexpr const char *kWords = "Hello world.";

// Each file's kept segments, in the list's order, read once the program has ended.
std::vector<std::vector<Segment>> kept_segments(const fs::path &data_root) {
    LibraryOpened kept = open_library(data_root / "Parlowen" / kLibraryFileName);
    EXPECT_TRUE(kept.library) << kept.problem;
    std::vector<std::vector<Segment>> segments;
    for (const KeptFile &file : kept.list.files)
        if (kept.library)
            segments.push_back(std::get<KeptText>(read_text(*kept.library, file.id)).segments);
    return segments;
}

int count_words(const std::string &text) {
    int n = 0;
    for (std::size_t at = text.find(kWords); at != std::string::npos; at = text.find(kWords, at + 1))
        ++n;
    return n;
}

class KilledWindow : public ::testing::Test {
  protected:
    const fs::path media = make_temp_folder("parlowen-media-");
    const fs::path model = fixtures::tiny_model_full_length();
    std::vector<std::string> files;

    KilledWindow() {
        for (const char *name : {"Morning.mp3", "Evening.mp3"}) {
            fs::copy_file(fixtures::silence_mp3(kSeconds), media / name);
            files.push_back((media / name).string());
        }
    }
    ~KilledWindow() override {
        std::error_code ec;
        fs::remove_all(media, ec);
    }

    // The header's status pill says "Done": the file shown last, the batch's last, was heard.
    static bool done(const test::RunningApp &run) {
        return test::count_pixels(run.d, run.w, 330, 28, 400, 32, test::kSuccessSoft) > 300;
    }
};

TEST_F(KilledWindow, KeepsAPrefixWithEverythingShownAndGoesOnToTheSameTranscript) {
    // The uninterrupted run.
    std::vector<std::vector<Segment>> whole;
    {
        test::RunningApp r(files, test::with_small_model(model, true));
        ASSERT_NE(r.w, 0u) << r.app->stderr_text();
        ASSERT_EQ(r.press("ctrl+Return"), 0);
        ASSERT_TRUE(test::wait_until([&] { return done(r); }, 300s)) << r.app->stderr_text();
        ASSERT_EQ(test::close_window(r), 0) << r.app->stderr_text();
        whole = kept_segments(r.data_root);
    }
    ASSERT_EQ(whole.size(), 2u);
    ASSERT_EQ(whole[0].size(), 20u) << "one segment per window, the 2 s at the end included";
    ASSERT_EQ(whole[1], whole[0]);

    // Killed when the shown transcript has this many paragraphs in the first file or the second.
    struct Moment {
        int file;
        int paragraphs;
    };
    for (const Moment moment : {Moment{0, 2}, Moment{0, 12}, Moment{1, 3}}) {
        SCOPED_TRACE("killed at paragraph " + std::to_string(moment.paragraphs) + " of file " +
                     std::to_string(moment.file));
        const ScopedDataFolder data;
        test::RunOptions same_data;
        same_data.data_root = data.root();
        {
            test::RunningApp r(files, test::with_small_model(model, true), same_data);
            ASSERT_NE(r.w, 0u) << r.app->stderr_text();
            ASSERT_EQ(r.press("ctrl+Return"), 0);
            // What the window shows, as "Copy all" gives it, and when: the paragraphs of the file
            // shown at the time. The second file is shown from its start on, when the count drops.
            struct Shown {
                Clock::time_point at;
                int file, paragraphs;
            };
            std::vector<Shown> shown;
            int file = 0;
            const bool reached = test::wait_until(
                [&] {
                    if (r.press("ctrl+shift+c") != 0)
                        return false;
                    // No answer from the window in time (a busy machine) tells nothing: it must
                    // not be taken for the second file's empty start.
                    const std::string text = test::clipboard_text(r.d, 5s);
                    if (text.empty())
                        return false;
                    const int paragraphs = count_words(text);
                    if (!shown.empty() && paragraphs < shown.back().paragraphs)
                        file = 1;
                    shown.push_back({Clock::now(), file, paragraphs});
                    return file == moment.file && paragraphs >= moment.paragraphs;
                },
                300s, 0ms);
            ASSERT_TRUE(reached) << r.app->stderr_text();
            const Clock::time_point killed = Clock::now();
            kill(r.app->pid(), SIGKILL);
            r.app->wait_exit(30s);

            const auto kept = kept_segments(data.root());
            ASSERT_EQ(kept.size(), 2u);
            for (std::size_t f = 0; f < 2; ++f) {
                ASSERT_LE(kept[f].size(), whole[f].size());
                EXPECT_TRUE(std::equal(kept[f].begin(), kept[f].end(), whole[f].begin()))
                    << "file " << f << ": what was kept is what the uninterrupted run heard first";
            }
            EXPECT_LT(kept[0].size() + kept[1].size(), whole[0].size() + whole[1].size())
                << "the kill came in the middle of the batch";
            // Everything on the screen a second before the kill was kept.
            for (const Shown &s : shown) {
                if (s.at <= killed - 1s) {
                    EXPECT_GE(static_cast<int>(kept[static_cast<std::size_t>(s.file)].size()), s.paragraphs);
                }
            }
        }
        {
            // The next start goes on from where each file was cut short.
            test::RunningApp again({}, {}, same_data);
            ASSERT_NE(again.w, 0u) << again.app->stderr_text();
            ASSERT_EQ(again.press("ctrl+Return"), 0);
            ASSERT_TRUE(test::wait_until([&] { return done(again); }, 300s)) << again.app->stderr_text();
            ASSERT_EQ(test::close_window(again), 0) << again.app->stderr_text();
        }
        const auto ended = kept_segments(data.root());
        ASSERT_EQ(ended.size(), 2u);
        for (std::size_t f = 0; f < 2; ++f) {
            ASSERT_EQ(ended[f].size(), whole[f].size())
                << "file " << f << ": nothing heard twice, nothing lost";
            for (std::size_t i = 0; i < ended[f].size(); ++i)
                EXPECT_EQ(ended[f][i].text, whole[f][i].text);
        }
    }
}

} // namespace
} // namespace parlowen
