#include "platform/window_system.h"

#include <SDL.h>
#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <string>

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

// SDL reports only the drop itself, so a drag over the window is followed through the X11
// drag-and-drop messages that SDL passes on as window-manager events. A drag counts when it offers
// a list of files (text/uri-list).
class DragWatch {
  public:
    void start(SDL_Window *window) {
#if defined(SDL_VIDEO_DRIVER_X11)
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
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

} // namespace parlowen
