// Starts the real program under an X server of the test's own and looks at its window from outside.

#include <gtest/gtest.h>

// After gtest: Xlib's macros (None, Bool, Status) clash with its templates.
#include "running_app.h"

#include <chrono>
#include <ctime>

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
    ChildProcess app({kProgram}, {{"LOCALAPPDATA", data.root().string()}});

    Display *d = XOpenDisplay(x.display().c_str());
    ASSERT_NE(d, nullptr);
    const Window w = wait_for_window(d, "Parlowen", 30s);
    ASSERT_NE(w, 0u) << app.stderr_text();

    XWindowAttributes attrs{};
    XGetWindowAttributes(d, w, &attrs);
    EXPECT_EQ(attrs.width, 980);
    EXPECT_EQ(attrs.height, 680);
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(d, w, &hints, &supplied));
    EXPECT_TRUE(hints.flags & PMinSize);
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

TEST(Window, AutoUpdateModeOpensNoWindowAndTouchesNoSettings) {
    ScopedDataFolder data;
    ChildProcess app({kProgram, "--auto-update", "--shots", "x"}, {{"LOCALAPPDATA", data.root().string()}});
    EXPECT_EQ(app.wait_exit(20s), 0);
    EXPECT_FALSE(std::filesystem::exists(data.root() / "Parlowen"));
}

TEST(Window, WithoutADisplayItSaysWhyOnOneLineAndExitsWithZero) {
    ScopedDataFolder data;
    ChildProcess app({kProgram, "--shots"},
                     {{"LOCALAPPDATA", data.root().string()}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
    EXPECT_EQ(app.wait_exit(20s), 0);
    const std::string err = app.stderr_text();
    EXPECT_FALSE(err.empty());
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    EXPECT_FALSE(std::filesystem::exists(data.root() / "Parlowen")); // "--shots" skipped the update check
}

} // namespace
} // namespace parlowen
