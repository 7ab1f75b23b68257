// Typing in the real program: text that comes faster than frames, and characters that the
// keyboard has no key for (the typing tool lends a key to each for a moment, as input methods and
// on-screen keyboards deliver text), reach the text fields whole and in order.

#include "fixtures.h"

#include <gtest/gtest.h>

// After gtest: Xlib's macros (None, Bool, Status) clash with its templates.
#include "running_app.h"

#include <chrono>
#include <ctime>
#include <filesystem>

namespace parlowen {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::RunningApp;
using test::wait_until;

const std::string kTyped = "a\u00fcn\u00efb Gr\u00fc\u00dfe \u65e5\u672c \u00e7a va";

// Types `kTyped` into the field that has the keyboard, 20 ms between characters, and copies the
// field's whole text to the clipboard.
std::string type_and_copy(RunningApp &r) {
    EXPECT_EQ(test::xdotool({"type", "--delay", "20", kTyped}), 0);
    EXPECT_EQ(r.press("ctrl+a"), 0);
    EXPECT_EQ(r.press("ctrl+c"), 0);
    std::string copied;
    wait_until([&] { return (copied = test::clipboard_text(r.d, 2s)) == kTyped; }, 20s);
    return copied;
}

TEST(TypingWindow, FastTypingReachesTheFeedbackNoteWhole) {
    const std::string checked_now = std::to_string(std::time(nullptr)); // no update process
    RunningApp r({}, [&](const fs::path &data) {
        fs::create_directories(data / "Parlowen");
        write_file(data / "Parlowen" / "settings.json", "{\"last_update_check\": " + checked_now + "}");
    });
    ASSERT_NE(r.w, 0u) << r.app->stderr_text();
    ASSERT_EQ(test::xdotool({"windowfocus", "--sync", std::to_string(r.w)}), 0);
    // The feedback link, teal text at the footer's right end, once the footer has found its height
    // (the switch's tick shows on the row's middle line); the window opens on the note.
    ASSERT_TRUE(
        wait_until([&] { return test::count_pixels(r.d, r.w, 16, 654, 18, 18, test::kAccent) > 3; }, 20s));
    long sum_x = 0, sum_y = 0, n = 0;
    ASSERT_TRUE(wait_until(
        [&] {
            sum_x = sum_y = n = 0;
            test::for_each_pixel(r.d, r.w, 490, 640, 490, 40, [&](int x, int y, unsigned long px) {
                const long red = static_cast<long>(px >> 16), green = (px >> 8) & 0xFF, blue = px & 0xFF;
                if (green > red + 40 && blue > red + 40) {
                    sum_x += x;
                    sum_y += y;
                    ++n;
                }
            });
            return n >= 20;
        },
        20s));
    ASSERT_EQ(test::xdotool({"mousemove", "--window", std::to_string(r.w), std::to_string(sum_x / n),
                             std::to_string(sum_y / n), "click", "1"}),
              0);
    ASSERT_TRUE(
        wait_until([&] { return test::count_pixels(r.d, r.w, 318, 100, 8, 20, 0xF5F6F8) == 0; }, 20s));
    EXPECT_EQ(type_and_copy(r), kTyped) << r.app->stderr_text();
}

TEST(TypingWindow, FastTypingReachesTheSearchFieldWhole) {
    const fs::path media = make_temp_folder("parlowen-typing-");
    fs::copy_file(fixtures::stereo_mp3(), media / "Interview.mp3");
    const fs::path model = fixtures::tiny_model_full_length();
    RunningApp r({(media / "Interview.mp3").string()}, test::with_small_model(model, true));
    ASSERT_NE(r.w, 0u) << r.app->stderr_text();
    ASSERT_EQ(r.press("ctrl+Return"), 0);
    // The header's pill turns to "Done", and the search field is there.
    ASSERT_TRUE(wait_until(
        [&] { return test::count_pixels(r.d, r.w, 330, 28, 400, 32, test::kSuccessSoft) > 300; }, 120s))
        << r.app->stderr_text();
    ASSERT_EQ(r.press("ctrl+f"), 0);
    EXPECT_EQ(type_and_copy(r), kTyped) << r.app->stderr_text();
    std::error_code ec;
    fs::remove_all(media, ec);
}

} // namespace
} // namespace parlowen
