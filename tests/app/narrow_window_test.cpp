// The real program at its smallest size, 820 x 560 points: a save still says that it was done.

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

TEST(NarrowWindow, TheSavedNoteAndShowInFolderBothShowAtTheSmallestSize) {
    const fs::path media = make_temp_folder("parlowen-narrow-");
    fs::copy_file(fixtures::stereo_mp3(), media / "two-minute interview recording.mp3");
    const fs::path model = fixtures::tiny_model_full_length();
    RunningApp r({(media / "two-minute interview recording.mp3").string()},
                 test::with_small_model(model, true));
    ASSERT_NE(r.w, 0u) << r.app->stderr_text();
    ASSERT_EQ(test::xdotool({"windowsize", "--sync", std::to_string(r.w), "820", "560"}), 0);
    ASSERT_EQ(r.press("ctrl+Return"), 0);
    ASSERT_TRUE(
        wait_until([&] { return count_pixels(r.d, r.w, 330, 28, 400, 32, test::kSuccessSoft) > 300; }, 120s))
        << r.app->stderr_text();
    ASSERT_EQ(r.press("ctrl+s"), 0);
    ASSERT_TRUE(wait_until([&] { return fs::exists(media / "two-minute interview recording.txt"); }, 30s));

    // At the toolbar's right end, right of the VTT button: the green note above the teal link.
    auto pixels = [&](int y, auto kind) {
        int n = 0;
        test::for_each_pixel(r.d, r.w, 660, y, 140, 14, [&](int, int, unsigned long px) {
            const int red = static_cast<int>(px >> 16), green = (px >> 8) & 0xFF, blue = px & 0xFF;
            n += kind(red, green, blue);
        });
        return n;
    };
    auto green = [](int r8, int g8, int b8) { return g8 > r8 + 40 && g8 > b8 + 30; };
    auto teal = [](int r8, int g8, int b8) { return g8 > r8 + 40 && b8 > r8 + 40 && b8 + 30 > g8; };
    EXPECT_TRUE(wait_until([&] { return pixels(475, green) > 20 && pixels(490, teal) > 20; }, 20s))
        << pixels(475, green) << " " << pixels(490, teal);
    std::error_code ec;
    fs::remove_all(media, ec);
}

} // namespace
} // namespace parlowen
