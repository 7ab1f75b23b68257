#include "platform/window_system.h"

#include <SDL.h>
#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include "platform/late_library.h"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#endif

#include "util/channel.h"
#include "util/unicode.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <set>
#include <string>
#include <thread>

namespace parlowen {

std::string find_display_problem() {
    if (!SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY") && !SDL_getenv("SDL_VIDEODRIVER"))
        return "Could not open the window: no desktop display was found (DISPLAY and WAYLAND_DISPLAY are "
               "unset).";
    return {};
}

std::string check_video_driver() {
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (driver != "x11" && driver != "wayland" && !SDL_getenv("SDL_VIDEODRIVER"))
        return "Could not open the window: no desktop display was found (video driver \"" + driver + "\").";
    return {};
}

void prepare_window_system(const char *application_name) {
    SDL_SetHint(SDL_HINT_APP_NAME, application_name);
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
}

// --- the OpenGL driver, loaded ahead ---------------------------------------------------------

// The thread's half is the receiver: it learns from the handle's sender going that it may close.
class GlDriverLoad {
  public:
    Sender<bool> keep;
};

void GlDriverLoadDeleter::operator()(GlDriverLoad *load) const {
    delete load;
}

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

// The library SDL's X11 driver loads when it is not told another one.
constexpr const char *kGlLibrary = "libGL.so.1";

// The thread: GLX loads the display's driver on the first question about a screen. The driver
// stays loaded as long as this connection holds it, until SDL's own connection has it too.
void load_gl_driver(Receiver<bool> keep) {
    try {
        Display *display = XOpenDisplay(nullptr);
        if (!display)
            return;
        LateLibrary gl(kGlLibrary);
        const char *(*query)(Display *, int) = nullptr;
        gl.bind(query, "glXQueryExtensionsString");
        if (gl.usable())
            query(display, DefaultScreen(display));
        keep.receive(); // nothing is sent: this returns once the handle is dropped
        // The library stays loaded: SDL's context uses the same, and unloading the driver would
        // only make the next load slow again.
        XCloseDisplay(display);
    } catch (...) {
    }
}

} // namespace
#endif

GlDriverLoadPtr start_gl_driver_load() {
#if defined(SDL_VIDEO_DRIVER_X11)
    const char *driver = SDL_getenv("SDL_VIDEODRIVER");
    if (!SDL_getenv("DISPLAY") || (driver && std::string(driver) != "x11") ||
        SDL_getenv("SDL_OPENGL_LIBRARY"))
        return nullptr;
    // Both threads call Xlib from here on; this is a no-op where Xlib already made itself safe.
    if (!XInitThreads())
        return nullptr;
    auto [sender, receiver] = make_channel<bool>();
    GlDriverLoadPtr load(new GlDriverLoad{std::move(sender)});
    try {
        std::thread(load_gl_driver, std::move(receiver)).detach();
    } catch (...) {
        return nullptr;
    }
    return load;
#else
    return nullptr;
#endif
}

float desktop_scale() {
    const char *driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::string(driver) != "x11")
        return 1.0f;
    if (const char *gdk = SDL_getenv("GDK_SCALE")) {
        char *end = nullptr;
        const long whole = std::strtol(gdk, &end, 10);
        if (end != gdk && *end == '\0' && whole >= 1 && whole <= 8)
            return static_cast<float>(whole);
    }
    float scale = 1.0f;
#if defined(SDL_VIDEO_DRIVER_X11)
    // SDL keeps its own connection to itself; a short one of ours reads the resources.
    if (Display *display = XOpenDisplay(nullptr)) {
        if (const char *resources = XResourceManagerString(display)) {
            XrmInitialize();
            if (XrmDatabase db = XrmGetStringDatabase(resources)) {
                char *type = nullptr;
                XrmValue value{};
                if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
                    const double dpi = std::strtod(value.addr, nullptr);
                    if (dpi > 0)
                        scale = static_cast<float>(dpi / 96.0);
                }
                XrmDestroyDatabase(db);
            }
        }
        XCloseDisplay(display);
    }
#endif
    return std::clamp(scale, 1.0f, 8.0f);
}

float window_display_scale(SDL_Window *, float current) {
    return current;
}

#if defined(SDL_VIDEO_DRIVER_X11)
// What SDL knows of the X11 window under `window`; false when SDL draws it through another system.
static bool x11_info_of(SDL_Window *window, SDL_SysWMinfo &info) {
    SDL_VERSION(&info.version);
    return SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11;
}
#endif

// SDL reports only the drop itself, so a drag over the window is followed through the X11
// drag-and-drop messages that SDL passes on as window-manager events. A drag counts when it offers
// a list of files (text/uri-list).
class DragWatch {
  public:
    void start(SDL_Window *window) {
#if defined(SDL_VIDEO_DRIVER_X11)
        SDL_SysWMinfo info;
        if (!x11_info_of(window, info))
            return;
        display_ = info.info.x11.display;
        enter_ = XInternAtom(display_, "XdndEnter", False);
        leave_ = XInternAtom(display_, "XdndLeave", False);
        drop_ = XInternAtom(display_, "XdndDrop", False);
        type_list_ = XInternAtom(display_, "XdndTypeList", False);
        uri_list_ = XInternAtom(display_, "text/uri-list", False);
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
#else
        (void)window;
#endif
    }

    // Updates `dragged_over` from one window-manager event; true when it changed.
    bool handle(const SDL_SysWMmsg &msg, bool &dragged_over) const {
#if defined(SDL_VIDEO_DRIVER_X11)
        if (!display_ || msg.subsystem != SDL_SYSWM_X11 || msg.msg.x11.event.type != ClientMessage)
            return false;
        const XClientMessageEvent &m = msg.msg.x11.event.xclient;
        bool now = dragged_over;
        if (m.message_type == enter_)
            now = offers_files(m);
        else if (m.message_type == leave_ || m.message_type == drop_)
            now = false;
        if (now == dragged_over)
            return false;
        dragged_over = now;
        return true;
#else
        (void)msg;
        (void)dragged_over;
        return false;
#endif
    }

  private:
#if defined(SDL_VIDEO_DRIVER_X11)
    // XdndEnter names up to three types itself; with more, the source window lists them all.
    bool offers_files(const XClientMessageEvent &m) const {
        if ((m.data.l[1] & 1) == 0)
            return static_cast<Atom>(m.data.l[2]) == uri_list_ ||
                   static_cast<Atom>(m.data.l[3]) == uri_list_ || static_cast<Atom>(m.data.l[4]) == uri_list_;
        Atom actual_type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char *data = nullptr;
        bool found = false;
        if (XGetWindowProperty(display_, static_cast<Window>(m.data.l[0]), type_list_, 0, 1024, False,
                               XA_ATOM, &actual_type, &format, &count, &remaining, &data) == Success &&
            data && actual_type == XA_ATOM && format == 32) {
            const auto *atoms = reinterpret_cast<const Atom *>(data);
            for (unsigned long i = 0; i < count && !found; ++i)
                found = atoms[i] == uri_list_;
        }
        if (data)
            XFree(data);
        return found;
    }

    Display *display_ = nullptr;
    Atom enter_ = None, leave_ = None, drop_ = None, type_list_ = None, uri_list_ = None;
#endif
};

void DragWatchDeleter::operator()(DragWatch *watch) const {
    delete watch;
}

DragWatchPtr watch_file_drags(SDL_Window *window) {
    DragWatchPtr watch(new DragWatch);
    watch->start(window);
    return watch;
}

bool follow_file_drag(const DragWatch &watch, const SDL_SysWMmsg &msg, bool &dragged_over) {
    return watch.handle(msg, dragged_over);
}

// --- keys lent to characters ---------------------------------------------------------------

namespace {

// One key press as the watch read it: the key, the server's time of the press, and the text it
// typed when the key was lent to a character.
struct WatchedPress {
    unsigned int keycode = 0;
    unsigned long time = 0;
    std::optional<std::string> text;
};

#if defined(SDL_VIDEO_DRIVER_X11)
// The character of a keysym: Latin-1 keysyms and Unicode keysyms are their characters; the typing
// tools lend keys under these. 0 for any other.
char32_t keysym_character(KeySym keysym) {
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF))
        return static_cast<char32_t>(keysym);
    if ((keysym & 0xFF000000) == 0x01000000)
        return static_cast<char32_t>(keysym & 0x00FFFFFF);
    return 0;
}

// The keys that mean nothing in the keyboard's own mapping: the spare keys that are lent.
std::set<unsigned int> spare_keys(Display *display) {
    std::set<unsigned int> spare;
    int first = 0, last = 0, per_key = 0;
    XDisplayKeycodes(display, &first, &last);
    KeySym *map = XGetKeyboardMapping(display, static_cast<KeyCode>(first), last - first + 1, &per_key);
    if (!map)
        return spare;
    for (int key = first; key <= last; ++key) {
        const KeySym *syms = map + static_cast<std::ptrdiff_t>(key - first) * per_key;
        if (std::all_of(syms, syms + per_key, [](KeySym s) { return s == NoSymbol; }))
            spare.insert(static_cast<unsigned int>(key));
    }
    XFree(map);
    return spare;
}

// The watch's thread: reads the presses on the window as soon as they come, for as long as the
// process lives. A press of a spare key asks the server at once what the key means now, while it
// is still lent.
void read_key_presses(Display *display, Sender<WatchedPress> presses) {
    const std::set<unsigned int> spare = spare_keys(display);
    for (;;) {
        XEvent ev;
        XNextEvent(display, &ev);
        if (ev.type != KeyPress)
            continue;
        WatchedPress press{ev.xkey.keycode, ev.xkey.time, std::nullopt};
        if (spare.contains(ev.xkey.keycode)) {
            int per_key = 0;
            if (KeySym *syms =
                    XGetKeyboardMapping(display, static_cast<KeyCode>(ev.xkey.keycode), 1, &per_key)) {
                const bool shifted = (ev.xkey.state & ShiftMask) != 0 && per_key > 1 && syms[1] != NoSymbol;
                if (const char32_t c = keysym_character(per_key > 0 ? syms[shifted ? 1 : 0] : NoSymbol)) {
                    press.text.emplace();
                    append_utf8(*press.text, c);
                }
                XFree(syms);
            }
        }
        if (!presses.send(std::move(press)))
            return;
    }
}
#endif

} // namespace

class KeyWatch {
  public:
    void start(SDL_Window *window) {
#if defined(SDL_VIDEO_DRIVER_X11)
        SDL_SysWMinfo info;
        if (!x11_info_of(window, info))
            return;
        Display *display = XOpenDisplay(DisplayString(info.info.x11.display));
        if (!display)
            return;
        // Key presses go to every client that asks for them, so this one sees them beside SDL.
        XSelectInput(display, info.info.x11.window, KeyPressMask);
        XSync(display, False);
        auto [sender, receiver] = make_channel<WatchedPress>();
        presses_ = std::move(receiver);
        try {
            std::thread(read_key_presses, display, std::move(sender)).detach();
        } catch (...) {
            XCloseDisplay(display);
            return;
        }
        watching_ = true;
#else
        (void)window;
#endif
    }

    std::optional<std::string> text_of(const SDL_SysWMmsg &msg) {
#if defined(SDL_VIDEO_DRIVER_X11)
        if (!watching_ || msg.subsystem != SDL_SYSWM_X11 || msg.msg.x11.event.type != KeyPress)
            return std::nullopt;
        const XKeyEvent &key = msg.msg.x11.event.xkey;
        // The watch reads each press as it comes, so it has this one as a rule; on a busy machine
        // it may be a moment behind the window, which waits for it that long at most.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
        for (;;) {
            while (auto press = presses_.try_receive())
                seen_.push_back(std::move(*press));
            for (std::size_t i = 0; i < seen_.size(); ++i) {
                if (seen_[i].keycode != key.keycode || seen_[i].time != key.time)
                    continue;
                std::optional<std::string> text = std::move(seen_[i].text);
                seen_.erase(seen_.begin(), seen_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
                return text;
            }
            // Presses the window never saw (taken by an input method) are not kept for long.
            while (seen_.size() > 64)
                seen_.pop_front();
            if (std::chrono::steady_clock::now() >= give_up)
                return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
#else
        (void)msg;
        return std::nullopt;
#endif
    }

  private:
    bool watching_ = false;
    Receiver<WatchedPress> presses_;
    std::deque<WatchedPress> seen_;
};

void KeyWatchDeleter::operator()(KeyWatch *watch) const {
    delete watch;
}

KeyWatchPtr watch_lent_keys(SDL_Window *window) {
    KeyWatchPtr watch(new KeyWatch);
    watch->start(window);
    return watch;
}

std::optional<std::string> lent_key_text(KeyWatch &watch, const SDL_SysWMmsg &msg) {
    return watch.text_of(msg);
}

} // namespace parlowen
