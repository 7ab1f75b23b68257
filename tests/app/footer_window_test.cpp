// The footer and the feedback window in the real program, driven from outside with the pointer
// and the keyboard.

#include <gtest/gtest.h>

// After gtest: Xlib's macros (None, Bool, Status) clash with its templates.
#include "running_app.h"

#include <ctime>

namespace parlowen {
namespace {

using namespace std::chrono_literals;

constexpr unsigned long kBackground = 0xF5F6F8;

// The centre of the feedback link: the teal text in the footer's right half.
std::optional<std::pair<int, int>> find_feedback_link(const test::RunningApp &r) {
    long sum_x = 0, sum_y = 0, n = 0;
    test::for_each_pixel(r.d, r.w, 490, 640, 490, 40, [&](int x, int y, unsigned long px) {
        const long red = static_cast<long>(px >> 16), green = (px >> 8) & 0xFF, blue = px & 0xFF;
        if (green > red + 40 && blue > red + 40) {
            sum_x += x;
            sum_y += y;
            ++n;
        }
    });
    if (n < 20)
        return std::nullopt;
    return std::pair<int, int>(static_cast<int>(sum_x / n), static_cast<int>(sum_y / n));
}

// Read in the gap between the side panel and the transcript card, where the window's own
// background shows.
bool backdrop_dimmed(const test::RunningApp &r) {
    return test::count_pixels(r.d, r.w, 318, 100, 8, 20, kBackground) == 0;
}

// The feedback window's height, read down a column inside its left margin, where it is all white.
int feedback_window_height(const test::RunningApp &r) {
    int top = -1, bottom = -1;
    test::for_each_pixel(r.d, r.w, 296, 0, 1, 680, [&](int, int y, unsigned long px) {
        if (px == test::kSurface) {
            top = top < 0 ? y : top;
            bottom = y;
        }
    });
    return top < 0 ? 0 : bottom - top + 1;
}

TEST(FooterWindow, TheSwitchSavesAtOnceAndTheLinkOpensTheWindowThatKeepsTheNote) {
    // A check made just now, so that this start leaves the update process out.
    const std::string checked_now = std::to_string(std::time(nullptr));
    test::RunningApp r({}, [&](const std::filesystem::path &data) {
        std::filesystem::create_directories(data / "Parlowen");
        write_file(data / "Parlowen" / "settings.json",
                   "{\"auto_update\": true, \"last_update_check\": " + checked_now + "}");
    });
    ASSERT_NE(r.w, 0u) << r.app->stderr_text();
    const auto settings = r.data.root() / "Parlowen" / "settings.json";

    // The keyboard focus first: X tells the program of a change of focus a little later, and a
    // key pressed meanwhile would be forgotten with it.
    ASSERT_EQ(test::xdotool({"windowfocus", "--sync", std::to_string(r.w)}), 0);

    // The switch sits at the footer's left end, on the row's middle line; its tick shows once the
    // footer has found its height.
    ASSERT_TRUE(test::wait_until(
        [&] { return test::count_pixels(r.d, r.w, 16, 654, 18, 18, test::kAccent) > 3; }, 20s));
    ASSERT_EQ(r.click(25, 663), 0);
    EXPECT_TRUE(test::wait_until(
        [&] { return read_file(settings).find("\"auto_update\": false") != std::string::npos; }, 20s));

    const auto link = find_feedback_link(r);
    ASSERT_TRUE(link);
    ASSERT_EQ(r.click(link->first, link->second), 0);
    ASSERT_TRUE(test::wait_until([&] { return backdrop_dimmed(r); }, 20s));
    int empty_height = 0;
    ASSERT_TRUE(test::wait_until([&] { return (empty_height = feedback_window_height(r)) > 200; }, 20s));

    // The note field has the keyboard. A fifth line makes it grow, and so the window; each Enter,
    // however quickly released, is a line break.
    for (int line = 0; line < 4; ++line) {
        ASSERT_EQ(test::xdotool({"type", "a"}), 0);
        ASSERT_EQ(r.press("Return"), 0);
    }
    int grown_height = 0;
    EXPECT_TRUE(
        test::wait_until([&] { return (grown_height = feedback_window_height(r)) > empty_height + 10; }, 20s))
        << empty_height << " " << grown_height;

    // The footer is under the backdrop now: a click on the switch closes the window and leaves
    // the switch as it was.
    ASSERT_EQ(r.click(25, 663), 0);
    EXPECT_TRUE(test::wait_until([&] { return !backdrop_dimmed(r); }, 20s));
    EXPECT_NE(read_file(settings).find("\"auto_update\": false"), std::string::npos);

    // Opened again, the window holds the unsent note; Escape closes it.
    ASSERT_EQ(r.click(link->first, link->second), 0);
    EXPECT_TRUE(test::wait_until(
        [&] { return backdrop_dimmed(r) && feedback_window_height(r) == grown_height; }, 20s));
    ASSERT_EQ(r.press("Escape"), 0);
    EXPECT_TRUE(test::wait_until([&] { return !backdrop_dimmed(r); }, 20s));
}

} // namespace
} // namespace parlowen
