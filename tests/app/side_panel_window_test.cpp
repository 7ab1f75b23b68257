// The side panel in the real program under an X server of the test's own, seen from outside in
// screenshots of its window: drags of files over the window, and a whole transcription started
// from the keyboard.

#include "../support/process.h"
#include "../support/test_env.h"
#include "fixtures.h"

#include <gtest/gtest.h>

// After gtest: Xlib's macros (None, Bool, Status) clash with its templates.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "../support/x11_window.h"

#include <chrono>
#include <cstdint>
#include <functional>

namespace parlowen {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::find_window;

const std::string kProgram = PARLOWEN_BINARY_DIR "/parlowen";

// Light theme colours the tests look for.
constexpr unsigned long kSurface = 0xFFFFFF;
constexpr unsigned long kAccentSoft = 0xDFF1F4;
constexpr unsigned long kSuccessSoft = 0xE5F4EC;

// Number of pixels of exactly `rgb` in a rectangle of the window.
int count_pixels(Display *d, Window w, int x, int y, int width, int height, unsigned long rgb) {
    XImage *img = XGetImage(d, w, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            AllPlanes, ZPixmap);
    if (!img)
        return 0;
    int n = 0;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i)
            n += (XGetPixel(img, i, j) & 0xFFFFFF) == rgb;
    XDestroyImage(img);
    return n;
}

bool wait_until(const std::function<bool()> &done, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

// The program in a window of its own, with a data folder of the test's own that `prepare` may
// fill before the start.
struct RunningApp {
    explicit RunningApp(std::vector<std::string> args,
                        const std::function<void(const std::filesystem::path &)> &prepare = {}) {
        if (prepare)
            prepare(data.root());
        args.insert(args.begin(), {kProgram, "--theme", "light"});
        app.emplace(args, std::map<std::string, std::string>{{"LOCALAPPDATA", data.root().string()}});
        d = XOpenDisplay(x.display().c_str());
        if (d)
            wait_until([&] { return (w = find_window(d, DefaultRootWindow(d), "Parlowen")) != 0; }, 30s);
        // The first frames are drawn once the window is mapped.
        if (w)
            wait_until([&] { return count_pixels(d, w, 16, 16, 280, 300, kSurface) > 1000; }, 30s);
    }
    ~RunningApp() {
        app.reset();
        if (d)
            XCloseDisplay(d);
    }
    test::Xvfb x;
    ScopedDataFolder data;
    std::optional<ChildProcess> app;
    Display *d = nullptr;
    Window w = 0;
};

void send_xdnd(Display *d, Window target, const char *message, Atom type) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = target;
    ev.xclient.message_type = XInternAtom(d, message, False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(DefaultRootWindow(d)); // the drag's source window
    ev.xclient.data.l[1] = 5L << 24;                                // protocol version, types inline
    ev.xclient.data.l[2] = static_cast<long>(type);
    XSendEvent(d, target, False, NoEventMask, &ev);
    XFlush(d);
}

// The drop zone's area of the files card, left of the side panel's bottom controls.
int accent_soft_in_files_card(const RunningApp &r) {
    return count_pixels(r.d, r.w, 20, 40, 276, 260, kAccentSoft);
}

TEST(SidePanelWindow, ADragOfFilesOverTheWindowLightsTheDropZone) {
    RunningApp r({});
    ASSERT_NE(r.w, 0u) << r.app->stderr_text();
    // At rest only the disc behind the plus is accent_soft.
    EXPECT_LT(accent_soft_in_files_card(r), 4000);

    send_xdnd(r.d, r.w, "XdndEnter", XInternAtom(r.d, "text/uri-list", False));
    EXPECT_TRUE(wait_until([&] { return accent_soft_in_files_card(r) > 30000; }, 10s));
    send_xdnd(r.d, r.w, "XdndLeave", 0);
    EXPECT_TRUE(wait_until([&] { return accent_soft_in_files_card(r) < 4000; }, 10s));

    // A drag of plain text is not a drag of files.
    send_xdnd(r.d, r.w, "XdndEnter", XInternAtom(r.d, "text/plain", False));
    std::this_thread::sleep_for(1s);
    EXPECT_LT(accent_soft_in_files_card(r), 4000);
}

TEST(SidePanelWindow, CtrlEnterTranscribesTheFirstFileAndItsBadgeTurnsDone) {
    namespace fx = fixtures;
    const std::vector<std::string> files = {fx::stereo_mp3().string(), fx::video_with_sound().string(),
                                            fx::speech_wav().string()};
    const auto model = fx::small_shaped_model();
    RunningApp r(files, [&](const std::filesystem::path &data) {
        const auto models = data / "Parlowen" / "models";
        std::filesystem::create_directories(models);
        std::filesystem::create_symlink(model, models / "ggml-small-q5_1.bin");
    });
    ASSERT_NE(r.w, 0u) << r.app->stderr_text();

    // The first row's badge, at its left: not finished yet.
    auto done_badge_pixels = [&] { return count_pixels(r.d, r.w, 40, 40, 36, 72, kSuccessSoft); };
    EXPECT_EQ(done_badge_pixels(), 0);

    const std::string wid = std::to_string(r.w);
    ChildProcess key({"/usr/bin/xdotool", "windowfocus", "--sync", wid, "key", "ctrl+Return"});
    ASSERT_EQ(key.wait_exit(20s), 0) << key.stderr_text();

    // One 30-second window of the small model's shapes on two shared cores: allow minutes.
    EXPECT_TRUE(wait_until([&] { return done_badge_pixels() > 300; }, 600s)) << r.app->stderr_text();
}

// Runs xdotool with `args` and expects it to succeed.
void run_xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "/usr/bin/xdotool");
    ChildProcess tool(args);
    ASSERT_EQ(tool.wait_exit(20s), 0) << tool.stderr_text();
}

TEST(SidePanelWindow, CtrlOOpensTheDesktopsDialogAndTheChosenFileJoinsTheList) {
    RunningApp r({});
    ASSERT_NE(r.w, 0u) << r.app->stderr_text();
    EXPECT_LT(accent_soft_in_files_card(r), 4000); // the empty drop zone

    run_xdotool({"windowfocus", "--sync", std::to_string(r.w), "key", "ctrl+o"});
    Window dialog = 0;
    ASSERT_TRUE(wait_until(
        [&] {
            return (dialog = find_window(r.d, DefaultRootWindow(r.d), "Choose recordings or videos")) != 0;
        },
        30s))
        << r.app->stderr_text();

    // Type the file's path into the dialog's location field and accept it, once the dialog shows.
    ASSERT_TRUE(wait_until(
        [&] {
            XWindowAttributes a{};
            return XGetWindowAttributes(r.d, dialog, &a) && a.map_state == IsViewable;
        },
        30s));
    std::this_thread::sleep_for(1s); // GTK fills the dialog after mapping it
    const std::string file = fixtures::stereo_mp3().string();
    const std::string id = std::to_string(dialog);
    run_xdotool({"windowfocus", "--sync", id, "key", "ctrl+l"});
    run_xdotool({"windowfocus", "--sync", id, "type", "--delay", "5", file});
    std::this_thread::sleep_for(1s); // the field completes the typed path before it takes Return
    run_xdotool({"windowfocus", "--sync", id, "key", "Return"});

    // The new file is selected: its row is drawn with the selection fill. A Return that reached the
    // field before its completion had settled is given once more.
    auto row_shown = [&] { return accent_soft_in_files_card(r) > 8000; };
    if (!wait_until(row_shown, 10s) &&
        find_window(r.d, DefaultRootWindow(r.d), "Choose recordings or videos"))
        run_xdotool({"windowfocus", "--sync", id, "key", "Return"});
    EXPECT_TRUE(wait_until(row_shown, 30s)) << r.app->stderr_text();
    EXPECT_TRUE(r.app->stderr_text().empty()) << r.app->stderr_text(); // GTK kept quiet
}

} // namespace
} // namespace parlowen
