// The transcript panel in the real program under an X server of its own: a file transcribed with
// the scripted model is shown, searched and saved from the keyboard.

#include "fixtures.h"

#include <gtest/gtest.h>

// After gtest: Xlib's macros (None, Bool, Status) clash with its templates.
#include "running_app.h"

#include <chrono>
#include <filesystem>

#include "../support/test_env.h"

namespace parlowen {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::count_pixels;
using test::RunningApp;
using test::wait_until;

TEST(TranscriptWindow, TranscribedFilesAreShownFoundSavedWithCtrlSAndKeptAfterClosing) {
    const fs::path media = make_temp_folder("parlowen-media-");
    fs::copy_file(fixtures::stereo_mp3(), media / "Talk.mp3");
    fs::copy_file(fixtures::stereo_mp3(), media / "Interview.mp3");
    const fs::path model = fixtures::tiny_model_full_length();
    RunningApp r({(media / "Talk.mp3").string(), (media / "Interview.mp3").string()},
                 test::with_small_model(model, true));
    ASSERT_NE(r.w, 0u) << r.app->stderr_text();

    // The header's status pill, right of the side panel, turns to "Done" once the second file,
    // the one shown last, is heard.
    auto done_pill = [](const RunningApp &run) {
        return count_pixels(run.d, run.w, 330, 28, 400, 32, test::kSuccessSoft);
    };
    EXPECT_EQ(done_pill(r), 0);
    ASSERT_EQ(r.press("ctrl+Return"), 0);
    ASSERT_TRUE(wait_until([&] { return done_pill(r) > 300; }, 120s)) << r.app->stderr_text();

    // Ctrl+F and a word: its one match in the transcript is the current one, filled with the accent.
    auto current_match = [&] { return count_pixels(r.d, r.w, 400, 95, 540, 480, test::kAccent); };
    EXPECT_EQ(current_match(), 0);
    ASSERT_EQ(r.press("ctrl+f"), 0);
    ASSERT_EQ(test::xdotool({"type", "--window", std::to_string(r.w), "world"}), 0);
    EXPECT_TRUE(wait_until([&] { return current_match() > 150; }, 30s)) << r.app->stderr_text();

    // Ctrl+S writes the text file beside the media file.
    ASSERT_EQ(r.press("ctrl+s"), 0);
    EXPECT_TRUE(
        wait_until([&] { return read_file(media / "Interview.txt") == "[00:00:00]\nHello world.\n"; }, 30s))
        << r.app->stderr_text();

    // Closed and started again without a file named: both files are listed, the one shown is
    // shown again with its transcript, and the other one's text is there too.
    ASSERT_EQ(test::close_window(r), 0) << r.app->stderr_text();
    RunningApp again({}, {}, test::on_same_data(r));
    ASSERT_NE(again.w, 0u) << again.app->stderr_text();
    EXPECT_TRUE(wait_until([&] { return done_pill(again) > 300; }, 30s)) << again.app->stderr_text();
    ASSERT_EQ(again.press("ctrl+f"), 0);
    // The field has the keyboard (its outline takes the accent) before anything is typed into it.
    ASSERT_TRUE(wait_until(
        [&] { return count_pixels(again.d, again.w, 724, 33, 220, 31, test::kAccent) > 100; }, 30s));
    ASSERT_EQ(test::xdotool({"type", "--window", std::to_string(again.w), "world"}), 0);
    auto match_again = [&] { return count_pixels(again.d, again.w, 400, 95, 540, 480, test::kAccent); };
    EXPECT_TRUE(wait_until([&] { return match_again() > 150; }, 30s)) << again.app->stderr_text();
    std::error_code ec;
    fs::remove_all(media, ec);
}

TEST(TranscriptWindow, ACorrectionTypedInPlaceIsSavedInTheSubtitlesUndoneAndKeptAfterClosing) {
    const fs::path media = make_temp_folder("parlowen-media-");
    fs::copy_file(fixtures::stereo_mp3(), media / "Talk.mp3");
    RunningApp r({(media / "Talk.mp3").string()},
                 test::with_small_model(fixtures::tiny_model_full_length(), true));
    ASSERT_NE(r.w, 0u) << r.app->stderr_text();
    ASSERT_EQ(r.press("ctrl+Return"), 0);
    ASSERT_TRUE(
        wait_until([&] { return count_pixels(r.d, r.w, 330, 28, 400, 32, test::kSuccessSoft) > 300; }, 120s))
        << r.app->stderr_text();

    // A click on the paragraph makes it the current one, and Enter opens it in a field outlined in
    // the accent, with the keyboard (the double click, whose timing a busy machine could stretch, is
    // shown without a window).
    auto field_outline = [&] { return count_pixels(r.d, r.w, 400, 95, 550, 45, test::kAccent); };
    ASSERT_EQ(r.click(480, 111), 0);
    ASSERT_EQ(r.press("Return"), 0);
    ASSERT_TRUE(wait_until([&] { return field_outline() > 400; }, 30s)) << r.app->stderr_text();
    ASSERT_EQ(r.press("ctrl+a"), 0);
    ASSERT_EQ(test::xdotool({"type", "--window", std::to_string(r.w), "--delay", "20", "Goodbye moon."}), 0);
    ASSERT_EQ(r.press("ctrl+Return"), 0); // keeps it
    ASSERT_TRUE(wait_until([&] { return field_outline() < 50; }, 30s));

    // The subtitles say the correction, within the paragraph's time; Ctrl+Z brings back what was
    // heard, and Ctrl+Shift+Z the correction.
    auto saved_srt_says = [&](const char *name, const std::string &words) {
        if (r.click(576, 601) != 0)
            return testing::AssertionFailure() << "no click";
        const std::string want = "1\r\n00:00:00,000 --> 00:00:02,000\r\n" + words + "\r\n\r\n";
        if (wait_until([&] { return read_file(media / name) == want; }, 30s))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << name << ": " << read_file(media / name);
    };
    EXPECT_TRUE(saved_srt_says("Talk.srt", "Goodbye moon."));
    ASSERT_EQ(r.press("ctrl+z"), 0);
    EXPECT_TRUE(saved_srt_says("Talk (2).srt", "Hello world."));
    ASSERT_EQ(r.press("ctrl+shift+z"), 0);

    // Closed and started again: the correction is there.
    ASSERT_EQ(test::close_window(r), 0) << r.app->stderr_text();
    RunningApp again({}, {}, test::on_same_data(r));
    ASSERT_NE(again.w, 0u) << again.app->stderr_text();
    EXPECT_TRUE(wait_until(
        [&] {
            return again.press("ctrl+shift+c") == 0 && test::clipboard_text(again.d, 5s) == "Goodbye moon.";
        },
        30s, 200ms));
    std::error_code ec;
    fs::remove_all(media, ec);
}

} // namespace
} // namespace parlowen
