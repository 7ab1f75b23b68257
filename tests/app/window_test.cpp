// Starts the real program under an X server of the test's own and looks at its window from outside.

#include "fixtures.h"

#include <gtest/gtest.h>

// After gtest: Xlib's macros (None, Bool, Status) clash with its templates.
#include "running_app.h"

#include <chrono>
#include <ctime>
#include <iostream>

namespace parlowen {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::kProgram;

Window wait_for_window(Display *d, const char *title, std::chrono::seconds limit) {
    Window w = 0;
    test::wait_until([&] { return (w = test::find_window(d, DefaultRootWindow(d), title)) != 0; }, limit);
    return w;
}

TEST(Window, OpensAtItsSizeRunsTheUpdateCheckAndClosesWithStatusZero) {
    test::Xvfb x;
    ScopedDataFolder data;
    const auto before = static_cast<std::uint64_t>(std::time(nullptr));
    ChildProcess app({kProgram}, data.environment());

    Display *d = test::open_display(x.display());
    ASSERT_NE(d, nullptr);
    const Window w = wait_for_window(d, "Parlowen", 30s);
    ASSERT_NE(w, 0u) << app.stderr_text();

    XWindowAttributes attrs{};
    XGetWindowAttributes(d, w, &attrs);
    EXPECT_EQ(attrs.width, 980);
    EXPECT_EQ(attrs.height, 680);
    // The window is named before its size hints are set: wait for them.
    XSizeHints hints{};
    long supplied = 0;
    EXPECT_TRUE(test::wait_until(
        [&] { return XGetWMNormalHints(d, w, &hints, &supplied) && (hints.flags & PMinSize); }, 20s));
    EXPECT_EQ(hints.min_width, 820);
    EXPECT_EQ(hints.min_height, 560);

    // No settings file: the daily check was due, so start-up recorded the time before the window.
    const std::string settings = read_file(data.root() / "Parlowen" / "settings.json");
    const auto pos = settings.find("\"last_update_check\": ");
    ASSERT_NE(pos, std::string::npos) << settings;
    const auto recorded = std::stoull(settings.substr(pos + 21));
    EXPECT_GE(recorded, before);
    EXPECT_LE(recorded, static_cast<std::uint64_t>(std::time(nullptr)));

    test::request_close(d, w);
    EXPECT_EQ(app.wait_exit(20s), 0) << app.stderr_text();
    XCloseDisplay(d);
}

// On a desktop scaled to 200 % every length doubles: the window, its minimum size and what it
// draws (the cards' white fills at twice the points from the corner).
TEST(Window, FollowsTheDesktopScale) {
    test::Xvfb x("2560x1600x24");
    ScopedDataFolder data;
    ChildProcess app({kProgram, "--theme", "light"}, data.environment({{"GDK_SCALE", "2"}}));
    Display *d = test::open_display(x.display());
    ASSERT_NE(d, nullptr);
    const Window w = wait_for_window(d, "Parlowen", 30s);
    ASSERT_NE(w, 0u) << app.stderr_text();
    XWindowAttributes attrs{};
    XGetWindowAttributes(d, w, &attrs);
    EXPECT_EQ(attrs.width, 1960);
    EXPECT_EQ(attrs.height, 1360);
    XSizeHints hints{};
    long supplied = 0;
    EXPECT_TRUE(test::wait_until(
        [&] { return XGetWMNormalHints(d, w, &hints, &supplied) && (hints.flags & PMinSize); }, 20s));
    EXPECT_EQ(hints.min_width, 1640);
    EXPECT_EQ(hints.min_height, 1120);
    // The files card starts 16 points in: at 200 % its fill covers the square at 32 to 560 pixels.
    EXPECT_TRUE(
        test::wait_until([&] { return test::count_pixels(d, w, 40, 40, 500, 500, 0xFFFFFF) > 200000; }, 30s))
        << app.stderr_text();
    test::request_close(d, w);
    EXPECT_EQ(app.wait_exit(20s), 0) << app.stderr_text();
    XCloseDisplay(d);
}

TEST(Window, AutoUpdateModeOpensNoWindowAndTouchesNoSettings) {
    ScopedDataFolder data;
    ChildProcess app({kProgram, "--auto-update", "--shots", "x"}, data.environment());
    EXPECT_EQ(app.wait_exit(20s), 0);
    EXPECT_FALSE(std::filesystem::exists(data.root() / "Parlowen"));
}

TEST(Window, WithoutADisplayItSaysWhyOnOneLineAndExitsWithZero) {
    ScopedDataFolder data;
    ChildProcess app({kProgram, "--shots"}, data.environment({{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}));
    EXPECT_EQ(app.wait_exit(20s), 0);
    const std::string err = app.stderr_text();
    EXPECT_FALSE(err.empty());
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    EXPECT_FALSE(std::filesystem::exists(data.root() / "Parlowen")); // "--shots" skipped the update check
}

// Whether the progress card shows a percentage after its title, that is, whether the recogniser
// has reported how far it is. The card's bar is the lowest track in the side panel's bottom half;
// the title row lies just above it.
bool percentage_shown(const test::RunningApp &r) {
    constexpr unsigned long kControlFill = 0xE9EBF0;
    int bar_top = -1;
    bool on_track = false;
    test::for_each_pixel(r.d, r.w, 290, 340, 1, 320, [&](int, int y, unsigned long px) {
        if (px == kControlFill && !on_track)
            bar_top = y;
        on_track = px == kControlFill;
    });
    if (bar_top < 30)
        return false;
    int marks = 0;
    test::for_each_pixel(r.d, r.w, 200, bar_top - 26, 110, 22,
                         [&](int, int, unsigned long px) { marks += px != test::kSurface; });
    return marks > 10;
}

TEST(Window, ClosingWhileTranscribingEndsTheProcessAtOnceWithStatusZero) {
    const auto model = fixtures::small_shaped_model();
    const auto recording = fixtures::silence_mp3(300);
    test::RunningApp r({recording.string()}, test::with_small_model(model));
    ASSERT_NE(r.w, 0u) << r.app->stderr_text();
    ASSERT_EQ(r.press("ctrl+Return"), 0);
    // Ten 30-second windows: the percentage shows after the first, while the recogniser goes on.
    ASSERT_TRUE(test::wait_until([&] { return percentage_shown(r); }, 600s)) << r.app->stderr_text();

    const auto asked = std::chrono::steady_clock::now();
    test::request_close(r.d, r.w);
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer build looks for leaks on its way out, through all of the model's memory.
    const auto status = r.app->wait_exit(60s);
#else
    const auto status = r.app->wait_exit(2s);
#endif
    const auto took = std::chrono::steady_clock::now() - asked;
    EXPECT_EQ(status, 0) << r.app->stderr_text();
    std::cout << "close request to the end of the process while transcribing: "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";
}

} // namespace
} // namespace parlowen
