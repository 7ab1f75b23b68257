// parlowen.exe under Wine, on an X server of the test's own, seen from outside as the Linux window
// tests see the Linux program: the window's size and colours, a file named on the command line in
// the list, the end of the process when the window is closed as a user closes it, and the window
// at a display scale of 200 %.
//
// Built for this machine (not for Windows) by the Windows build, and run by CTest there:
//   window_under_wine_test BUILD_DIR
// Wine runs in the prefix the caller set up (WINEPREFIX).

#include <gtest/gtest.h>

// After gtest: Xlib's macros (None, Bool, Status) clash with its templates.
#include "process.h"
#include "x11_window.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace parlowen {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string g_build_dir;

// Light theme colours of the window.
constexpr unsigned long kBackground = 0xF5F6F8;
constexpr unsigned long kDarkBackground = 0x121318;
constexpr unsigned long kSurface = 0xFFFFFF;
constexpr unsigned long kAccentSoft = 0xDFF1F4;  // the selected row
constexpr unsigned long kControlFill = 0xE9EBF0; // a waiting file's badge
constexpr unsigned long kDangerSoft = 0xFCEBEA;  // a failed file's badge
constexpr unsigned long kText = 0x1A1C22;

std::string wine() {
    for (const char *candidate : {"/usr/bin/wine64", "/usr/lib/wine/wine64", "/usr/bin/wine"})
        if (fs::exists(candidate))
            return candidate;
    return "wine";
}

// The path as the Windows program sees it, through Wine's drive Z:, which is the root folder.
std::string windows_path(const fs::path &p) {
    std::string text = "Z:" + fs::absolute(p).string();
    for (char &c : text)
        if (c == '/')
            c = '\\';
    return text;
}

// Wine's desktop process keeps the display it was started with for as long as the prefix's server
// runs, so every window of this program goes to one X server, made at the first test and stopped
// at the end. The screen is a large laptop's: Wine keeps a window within the screen, and the window
// at twice the scale is 1960 x 1360.
test::Xvfb &shared_display() {
    static test::Xvfb x("2560x1600x24");
    return x;
}

// Runs Wine's server control with `option`: -w waits until the prefix's server has ended, -k ends it.
void control_wine_server(const char *option) {
    for (const char *server : {"/usr/lib/wine/wineserver", "/usr/bin/wineserver"})
        if (fs::exists(server)) {
            test::ChildProcess control({server, option});
            control.wait_exit(120s);
            return;
        }
}

// Sets the light/dark app setting of the test's Wine prefix, as the system's settings would.
int set_apps_use_light_theme(int value) {
    test::ChildProcess reg({wine(), "reg", "add",
                            "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", "/v",
                            "AppsUseLightTheme", "/t", "REG_DWORD", "/d", std::to_string(value), "/f"},
                           {{"WINEDEBUG", "-all"}});
    return reg.wait_exit(60s).value_or(-1);
}

// Sets the display's dots per inch of the test's Wine prefix, as the system's display settings
// would (96 is a scale of 100 %).
int set_log_pixels(int dpi) {
    test::ChildProcess reg({wine(), "reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t",
                            "REG_DWORD", "/d", std::to_string(dpi), "/f"},
                           {{"WINEDEBUG", "-all"}});
    const int status = reg.wait_exit(60s).value_or(-1);
    // Wine's server reads the setting when it starts: the next program starts a fresh one.
    control_wine_server("-w");
    return status;
}

// A folder of the test's own, removed at the end.
struct TempFolder {
    fs::path path;
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "parlowen-wine-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// The window Wine made for the program's client area: the top-level window titled "Parlowen", or
// the child window inside it that Wine gives OpenGL output, whichever has the inner size.
Window client_window(Display *d, Window top, int width = 980, int height = 680) {
    XWindowAttributes attrs{};
    if (XGetWindowAttributes(d, top, &attrs) && attrs.width == width && attrs.height == height)
        return top;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    Window found = top;
    if (XQueryTree(d, top, &root, &parent, &children, &n)) {
        for (unsigned int i = 0; i < n; ++i)
            if (XGetWindowAttributes(d, children[i], &attrs) && attrs.width == width &&
                attrs.height == height)
                found = children[i];
        if (children)
            XFree(children);
    }
    return found;
}

// Three seconds of a tone in each of `names` in `folder`, made by the ffmpeg command, which
// chooses the format by the name.
testing::AssertionResult make_tones(const fs::path &folder, std::initializer_list<const char *> names) {
    for (const char *name : names) {
        test::ChildProcess ffmpeg({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-f", "lavfi",
                                   "-i", "sine=frequency=440:sample_rate=44100:duration=3",
                                   (folder / name).string()});
        if (ffmpeg.wait_exit(60s) != 0)
            return testing::AssertionFailure() << name << ": " << ffmpeg.stderr_text();
    }
    return testing::AssertionSuccess();
}

// parlowen.exe in the build folder.
fs::path program_path() {
    return fs::path(g_build_dir) / "parlowen.exe";
}

// parlowen.exe started under Wine with `args` after its name, on the shared display, and a
// connection of the test's own to that display, closed at the end.
struct RunningProgram {
    test::Xvfb &x = shared_display(); // before the program, which takes its DISPLAY
    test::ChildProcess app;
    Display *d = nullptr;
    Window top = 0; // its top-level window, once shown() has found it

    explicit RunningProgram(const std::vector<std::string> &args)
        : app((forget_kept_list(), with_wine(args)), {{"WINEDEBUG", "-all"}}),
          d(test::open_display(x.display())) {}
    ~RunningProgram() {
        if (d)
            XCloseDisplay(d);
    }

    // Waits for the window titled "Parlowen". Wine's first start in a prefix sets it up: allow for
    // that.
    testing::AssertionResult shown() {
        if (!d)
            return testing::AssertionFailure() << "the display cannot be opened";
        if (!test::wait_until(
                [&] { return (top = test::find_window(d, DefaultRootWindow(d), "Parlowen")) != 0; }, 120s))
            return testing::AssertionFailure() << "no window titled \"Parlowen\"\n" << app.stderr_text();
        return testing::AssertionSuccess();
    }

  private:
    // The tests share one Wine prefix, and so one data folder: each start begins with the empty
    // list it expects, not with the files an earlier test's start kept.
    static void forget_kept_list() {
        const char *prefix = std::getenv("WINEPREFIX");
        std::error_code ec;
        if (!prefix || !fs::is_directory(fs::path(prefix) / "drive_c" / "users", ec))
            return;
        for (const auto &user : fs::directory_iterator(fs::path(prefix) / "drive_c" / "users", ec))
            for (const char *name : {"library.sqlite3", "library.sqlite3-wal", "library.sqlite3-shm"})
                fs::remove(user.path() / "AppData" / "Local" / "Parlowen" / name, ec);
    }
    static std::vector<std::string> with_wine(std::vector<std::string> args) {
        args.insert(args.begin(), {wine(), program_path().string()});
        return args;
    }
};

TEST(WindowsWindow, OpensLightShowsTheFileAndClosesWithStatusZero) {
    const fs::path program = program_path();
    ASSERT_TRUE(fs::exists(program)) << program;

    // A short recording whose name has a blank, so that the command line must be split by the
    // Windows rules to find it.
    TempFolder folder;
    const fs::path media = folder.path / "my talk.mp3";
    test::ChildProcess ffmpeg({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-f", "lavfi",
                               "-i", "sine=frequency=440:sample_rate=44100:duration=3", "-c:a", "libmp3lame",
                               media.string()});
    ASSERT_EQ(ffmpeg.wait_exit(60s), 0) << ffmpeg.stderr_text();

    // Wine has no Segoe UI: its fonts folder lacks the file, so the window draws with the
    // toolkit's built-in font, as on a Windows without it.
    if (const char *prefix = std::getenv("WINEPREFIX");
        prefix && !fs::exists(fs::path(prefix) / "drive_c" / "windows" / "Fonts" / "segoeui.ttf"))
        std::printf("Wine: no segoeui.ttf in its fonts folder; the window uses the built-in font\n");

    RunningProgram program_window({windows_path(media)});
    ASSERT_TRUE(program_window.shown());
    Display *d = program_window.d;
    const Window top = program_window.top;
    Window w = 0;
    EXPECT_TRUE(test::wait_until(
        [&] {
            w = client_window(d, top);
            XWindowAttributes attrs{};
            return XGetWindowAttributes(d, w, &attrs) && attrs.width == 980 && attrs.height == 680;
        },
        30s))
        << "the window has no 980 x 680 client area";

    // The light theme: the panels' background and the white cards of the side panel.
    EXPECT_TRUE(
        test::wait_until([&] { return test::count_pixels(d, w, 16, 16, 280, 300, kSurface) > 1000; }, 60s))
        << "no white card in the side panel";
    EXPECT_GT(test::count_pixels(d, w, 0, 0, 980, 680, kBackground), 40000);

    // The file is in the list, selected (nothing runs): its row is filled with accent_soft, far
    // more of it than the disc behind the empty drop zone's plus, with the badge of a waiting file
    // (or of a failed one, should the media framework not read it).
    EXPECT_TRUE(
        test::wait_until([&] { return test::count_pixels(d, w, 16, 40, 284, 260, kAccentSoft) > 6000; }, 60s))
        << "no selected row in the list";
    const int waiting = test::count_pixels(d, w, 16, 40, 284, 260, kControlFill);
    const int failed = test::count_pixels(d, w, 16, 40, 284, 260, kDangerSoft);
    EXPECT_GT(waiting + failed, 400) << "no badge beside the row";
    if (failed > waiting)
        std::printf("Wine: the media framework did not read the file (its row shows it failed)\n");

    test::request_close(d, top);
    EXPECT_EQ(program_window.app.wait_exit(60s), 0) << program_window.app.stderr_text();
}

TEST(WindowsWindow, CtrlOOpensTheShellsDialogAndTheChosenFilesJoinTheList) {
    TempFolder folder;
    ASSERT_TRUE(make_tones(folder.path, {"first.mp3", "second.wav"}));

    RunningProgram program_window({});
    ASSERT_TRUE(program_window.shown());
    Display *d = program_window.d;
    const Window top = program_window.top;
    const Window w = client_window(d, top);
    auto row_pixels = [&] { return test::count_pixels(d, w, 16, 40, 284, 260, kAccentSoft); };
    ASSERT_TRUE(
        test::wait_until([&] { return test::count_pixels(d, w, 16, 16, 280, 300, kSurface) > 1000; }, 60s));
    EXPECT_LT(row_pixels(), 6000);

    ASSERT_EQ(test::press_keys(top, "ctrl+o"), 0);
    Window dialog = 0;
    ASSERT_TRUE(test::wait_until(
        [&] {
            return (dialog = test::find_window(d, DefaultRootWindow(d), "Choose recordings or videos")) != 0;
        },
        60s))
        << "no dialog titled \"Choose recordings or videos\"";
    // Named before it is shown: the keyboard can go to it once it is on the screen.
    ASSERT_TRUE(test::wait_until(
        [&] {
            XWindowAttributes attrs{};
            return XGetWindowAttributes(d, dialog, &attrs) && attrs.map_state == IsViewable;
        },
        30s));
    // The file name field has the keyboard when the dialog opens: the folder first, then two of
    // its files at once.
    auto type = [&](const std::string &text) {
        return test::xdotool(
            {"windowfocus", "--sync", std::to_string(dialog), "type", "--delay", "20", text});
    };
    ASSERT_EQ(type(windows_path(folder.path) + "\\"), 0);
    ASSERT_EQ(test::press_keys(dialog, "Return"), 0);
    ASSERT_EQ(type("\"first.mp3\" \"second.wav\""), 0);
    ASSERT_EQ(test::press_keys(dialog, "Return"), 0);
    // Both rows, the first one selected; two badges of waiting files.
    EXPECT_TRUE(test::wait_until([&] { return row_pixels() > 6000; }, 60s))
        << "no file chosen is in the list";
    EXPECT_TRUE(test::wait_until(
        [&] { return test::count_pixels(d, w, 16, 40, 284, 260, kControlFill) > 1400; }, 60s))
        << "not both files are in the list";

    test::request_close(d, top);
    EXPECT_EQ(program_window.app.wait_exit(60s), 0) << program_window.app.stderr_text();
}

TEST(WindowsWindow, ASecondStartHandsItsFileToTheOpenWindowAndEnds) {
    TempFolder folder;
    ASSERT_TRUE(make_tones(folder.path, {"first.mp3", "second.wav"}));
    RunningProgram program_window({windows_path(folder.path / "first.mp3")});
    ASSERT_TRUE(program_window.shown());
    Display *d = program_window.d;
    const Window top = program_window.top;
    const Window w = client_window(d, top);
    auto badges = [&] { return test::count_pixels(d, w, 16, 40, 284, 260, kControlFill); };
    ASSERT_TRUE(test::wait_until([&] { return badges() > 400; }, 60s)) << "the first file is not listed";
    EXPECT_LT(badges(), 1400);

    // The second start hands its file over the pipe and ends; the open window lists it.
    test::ChildProcess second({wine(), program_path().string(), windows_path(folder.path / "second.wav")},
                              {{"WINEDEBUG", "-all"}});
    EXPECT_EQ(second.wait_exit(120s), 0) << second.stderr_text();
    EXPECT_TRUE(test::wait_until([&] { return badges() > 1400; }, 60s)) << "the second file is not listed";

    test::request_close(d, top);
    EXPECT_EQ(program_window.app.wait_exit(60s), 0) << program_window.app.stderr_text();
}

TEST(WindowsWindow, FollowsTheSystemsDarkSettingWhileRunning) {
    ASSERT_EQ(set_apps_use_light_theme(1), 0);
    RunningProgram program_window({});
    ASSERT_TRUE(program_window.shown());
    Display *d = program_window.d;
    const Window top = program_window.top;
    const Window w = client_window(d, top);
    auto background = [&](unsigned long rgb) { return test::count_pixels(d, w, 0, 0, 980, 680, rgb); };
    ASSERT_TRUE(test::wait_until([&] { return background(kBackground) > 40000; }, 60s));

    // The setting changes while the window is idle: the registry's notice wakes it.
    ASSERT_EQ(set_apps_use_light_theme(0), 0);
    EXPECT_TRUE(test::wait_until([&] { return background(kDarkBackground) > 40000; }, 60s));
    ASSERT_EQ(set_apps_use_light_theme(1), 0);
    EXPECT_TRUE(test::wait_until([&] { return background(kBackground) > 40000; }, 60s));

    test::request_close(d, top);
    EXPECT_EQ(program_window.app.wait_exit(60s), 0) << program_window.app.stderr_text();
}

// Pixels of exactly the text colour in the side panel, once the window shows its cards; -1 when
// the window does not open with a client area of `width` x `height`, which `scale` times the
// points of the drawing fills.
int text_pixels_at(int width, int height, int scale) {
    RunningProgram program_window({});
    if (!program_window.shown())
        return -1;
    Display *d = program_window.d;
    const Window top = program_window.top;
    Window w = 0;
    const bool sized = test::wait_until(
        [&] {
            w = client_window(d, top, width, height);
            XWindowAttributes attrs{};
            return XGetWindowAttributes(d, w, &attrs) && attrs.width == width && attrs.height == height;
        },
        30s);
    const bool drawn =
        sized && test::wait_until(
                     [&] {
                         return test::count_pixels(d, w, 16 * scale, 16 * scale, 280 * scale, 300 * scale,
                                                   kSurface) > 1000 * scale * scale;
                     },
                     60s);
    const int text = test::count_pixels(d, w, 0, 0, 316 * scale, 680 * scale, kText);
    test::request_close(d, top);
    const bool closed = program_window.app.wait_exit(60s) == 0;
    EXPECT_TRUE(closed) << program_window.app.stderr_text();
    return drawn && closed ? text : -1;
}

TEST(WindowsWindow, AtTwiceTheDisplayScaleOpensTwiceAsLargeWithTextDrawnAtThatSize) {
    ASSERT_EQ(set_log_pixels(96), 0);
    const int at_100 = text_pixels_at(980, 680, 1);
    ASSERT_GT(at_100, 0) << "the window did not open at 980 x 680 at 96 dots per inch";

    ASSERT_EQ(set_log_pixels(192), 0);
    const int at_200 = text_pixels_at(1960, 1360, 2);
    EXPECT_EQ(set_log_pixels(96), 0);
    ASSERT_GT(at_200, 0) << "the window did not open at 1960 x 1360 at 192 dots per inch";
    // Wine stretches nothing: a program that ignored the scale would get a window of 980 x 680 with
    // its text at 100 %. The text is drawn at twice its size, in about four times the solid pixels
    // (a few hundred at 100 %, so the count varies by some percent between runs), its glyphs
    // rasterised at that size because the fonts are baked at points times the scale.
    EXPECT_GT(at_200, at_100 * 3) << at_100 << " text pixels at 100 %, " << at_200 << " at 200 %";
}

} // namespace
} // namespace parlowen

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_under_wine_test BUILD_DIR\n");
        return 2;
    }
    parlowen::g_build_dir = argv[1];
    // A server left from Wine's earlier programs knows no display of ours: start from none, and
    // leave none bound to a display that is about to go.
    parlowen::control_wine_server("-w");
    const int status = RUN_ALL_TESTS();
    parlowen::control_wine_server("-k");
    return status;
}
