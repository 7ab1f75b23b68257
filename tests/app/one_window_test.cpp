// One window per user: a second start of the program hands its files to the window already open
// over a session bus of the test's own, which adds them and comes to the front, and the second
// start ends with status 0; the files end up in the first window's list.

#include <gtest/gtest.h>

#include "../support/test_env.h"
#include "fixtures.h"
#include "library/library.h"
#include "running_app.h"

#include <algorithm>
#include <filesystem>

namespace parlowen {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The windows below the root from bottom to top.
std::vector<Window> stacking(Display *d) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n);
    std::vector<Window> order(children, children + n);
    if (children)
        XFree(children);
    return order;
}

TEST(OneWindow, ASecondStartHandsItsFilesToTheOpenWindowWhichComesToTheFront) {
    // A bus daemon of the test's own, as a desktop session has one.
    test::ChildProcess bus({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, {},
                           test::Streams{.capture_stdout = true});
    const std::optional<std::string> address = bus.read_line();
    ASSERT_TRUE(address && !address->empty()) << bus.stderr_text();
    const std::map<std::string, std::string> on_bus{{"DBUS_SESSION_BUS_ADDRESS", *address}};

    const fs::path media = make_temp_folder("parlowen-media-");
    fs::copy_file(fixtures::stereo_mp3(), media / "First.mp3");
    fs::copy_file(fixtures::stereo_mp3(), media / "Second.mp3");
    test::RunOptions options;
    options.env = on_bus;
    test::RunningApp first({(media / "First.mp3").string()}, {}, options);
    ASSERT_NE(first.w, 0u) << first.app->stderr_text();

    // Another window covers it, as one the user worked in since.
    const Window cover = XCreateSimpleWindow(first.d, DefaultRootWindow(first.d), 0, 0, 400, 400, 0, 0, 0);
    XMapRaised(first.d, cover);
    XSync(first.d, False);
    const auto above_cover = [&] {
        const std::vector<Window> order = stacking(first.d);
        const auto ours = std::find(order.begin(), order.end(), first.w);
        const auto theirs = std::find(order.begin(), order.end(), cover);
        return ours != order.end() && theirs != order.end() && ours > theirs;
    };
    ASSERT_FALSE(above_cover());

    test::ChildProcess second(
        {test::kProgram, (media / "Second.mp3").string(), (media / "First.mp3").string()},
        first.data.environment(on_bus));
    EXPECT_EQ(second.wait_exit(60s), 0) << second.stderr_text();
    EXPECT_TRUE(test::wait_until(above_cover, 30s)) << "the window came to the front";

    // A start without files only brings the window to the front.
    XRaiseWindow(first.d, cover);
    XSync(first.d, False);
    test::ChildProcess third({test::kProgram}, first.data.environment(on_bus));
    EXPECT_EQ(third.wait_exit(60s), 0) << third.stderr_text();
    EXPECT_TRUE(test::wait_until(above_cover, 30s));

    // Closed, the first window's list holds both files once each, in the order they came.
    ASSERT_EQ(test::close_window(first), 0) << first.app->stderr_text();
    LibraryOpened kept = open_library(first.data_root / "Parlowen" / kLibraryFileName);
    ASSERT_TRUE(kept.library) << kept.problem;
    ASSERT_EQ(kept.list.files.size(), 2u);
    EXPECT_EQ(kept.list.files[0].path, media / "First.mp3");
    EXPECT_EQ(kept.list.files[1].path, media / "Second.mp3");
    std::error_code ec;
    fs::remove_all(media, ec);
}

} // namespace
} // namespace parlowen
