#pragma once
// Looking at the program's window on a test's X server from outside: finding it, reading its
// pixels, asking it to close, reading the clipboard, and the keyboard and pointer through xdotool;
// wait_until (wait.h) waits for what they show. Include after gtest: Xlib's macros (None, Bool,
// Status) clash with its templates.

#include "process.h"
#include "wait.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace parlowen::test {

// Opens the test's display. While the program creates, maps and destroys its windows, a request
// about one may fail (BadWindow, or BadMatch for a window not viewable yet); Xlib's default handler
// would end the whole test program, so an error here only leaves the request without a result and
// the condition being waited for does not hold yet.
inline Display *open_display(const std::string &name) {
    XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    return XOpenDisplay(name.c_str());
}

// The first window titled `title` below `root`, searched depth first; 0 when there is none.
inline Window find_window(Display *d, Window root, const char *title) {
    Window parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, root, &root, &parent, &children, &n))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < n && !found; ++i) {
        char *name = nullptr;
        if (XFetchName(d, children[i], &name) && name) {
            if (std::string(name) == title)
                found = children[i];
            XFree(name);
        }
        if (!found)
            found = find_window(d, children[i], title);
    }
    if (children)
        XFree(children);
    return found;
}

// Calls `at(x, y, rgb)` for every pixel of a rectangle of the window; false when it cannot be read.
inline bool for_each_pixel(Display *d, Window w, int x, int y, int width, int height,
                           const std::function<void(int, int, unsigned long)> &at) {
    XImage *img = XGetImage(d, w, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            AllPlanes, ZPixmap);
    if (!img)
        return false;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i)
            at(x + i, y + j, XGetPixel(img, i, j) & 0xFFFFFF);
    XDestroyImage(img);
    return true;
}

// Number of pixels of exactly `rgb` in a rectangle of the window.
inline int count_pixels(Display *d, Window w, int x, int y, int width, int height, unsigned long rgb) {
    int n = 0;
    for_each_pixel(d, w, x, y, width, height, [&](int, int, unsigned long px) { n += px == rgb; });
    return n;
}

// Asks the window to close as a window manager would.
inline void request_close(Display *d, Window w) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &ev);
    XFlush(d);
}

// The text on the clipboard (the CLIPBOARD selection as UTF-8), asked of whichever program holds
// it; empty when none does or it gives no answer within `limit`.
inline std::string clipboard_text(Display *d, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    const Atom property = XInternAtom(d, "PARLOWEN_TEST_CLIPBOARD", False);
    const Window requestor = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XConvertSelection(d, clipboard, utf8, property, requestor, CurrentTime);
    XFlush(d);
    std::string text;
    XEvent ev;
    if (wait_until([&] { return XCheckTypedWindowEvent(d, requestor, SelectionNotify, &ev) != 0; }, limit) &&
        ev.xselection.property != 0) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(d, requestor, property, 0, 1 << 20, True, AnyPropertyType, &type, &format,
                               &count, &after, &data) == 0 &&
            data) {
            text.assign(reinterpret_cast<const char *>(data), count);
            XFree(data);
        }
    }
    XDestroyWindow(d, requestor);
    return text;
}

// Runs xdotool with `args` (one key press, one piece of typing or one click each time) and gives
// its exit code; what it said on failure goes to the test's output.
inline int xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    ChildProcess tool(args);
    const int status = tool.wait_exit(std::chrono::seconds(20)).value_or(-1);
    if (status != 0)
        std::fprintf(stderr, "xdotool: %s\n", tool.stderr_text().c_str());
    return status;
}

// One key press, e.g. "ctrl+Return", sent to window `w` once it has the keyboard focus; xdotool's
// exit code.
inline int press_keys(Window w, const std::string &keys) {
    return xdotool({"windowfocus", "--sync", std::to_string(w), "key", keys});
}

} // namespace parlowen::test
