// The transcript panel in the real program under an X server of its own: a file transcribed with
// the scripted model is shown, searched and saved from the keyboard.

#include "fixtures.h"

#include <gtest/gtest.h>

// After gtest: Xlib's macros (None, Bool, Status) clash with its templates.
#include "running_app.h"

#include <chrono>
#include <filesystem>

namespace parlowen {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::count_pixels;
using test::RunningApp;
using test::wait_until;

TEST(TranscriptWindow, ATranscribedFileIsShownFoundAndSavedBesideItWithCtrlS) {
    const fs::path media = make_temp_folder("parlowen-media-");
    fs::copy_file(fixtures::stereo_mp3(), media / "Interview.mp3");
    const fs::path model = fixtures::tiny_model_full_length();
    RunningApp r({(media / "Interview.mp3").string()}, test::with_small_model(model, true));
    ASSERT_NE(r.w, 0u) << r.app->stderr_text();

    // The header's status pill, right of the side panel, turns to "Done".
    auto done_pill = [&] { return count_pixels(r.d, r.w, 330, 28, 400, 32, test::kSuccessSoft); };
    EXPECT_EQ(done_pill(), 0);
    ASSERT_EQ(r.press("ctrl+Return"), 0);
    ASSERT_TRUE(wait_until([&] { return done_pill() > 300; }, 120s)) << r.app->stderr_text();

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
    std::error_code ec;
    fs::remove_all(media, ec);
}

} // namespace
} // namespace parlowen
