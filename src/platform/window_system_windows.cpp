// The window system beneath SDL on Windows: SDL's own Windows driver does the work, so little is
// left here. The program declares itself aware of each display's scale (its manifest, and SDL's
// hint for a copy started without it), so Windows does not stretch its window into a blur: the
// window is sized in pixels and draws every length and font at points times the display's scale,
// as on X11. SDL does not report drags of files over a window, only the drop.

#include "platform/window_system.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <windows.h>

#include <algorithm>

namespace parlowen {

std::string find_display_problem() {
    return {};
}

std::string check_video_driver() {
    return {};
}

void prepare_window_system(const char *application_name) {
    // The window shell has its own entry point; SDL's would only have set this flag.
    SDL_SetMainReady();
    SDL_SetHint(SDL_HINT_APP_NAME, application_name);
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
}

// Windows loads its OpenGL driver with the first pixel format of a window; none is set ahead.
class GlDriverLoad {};

void GlDriverLoadDeleter::operator()(GlDriverLoad *load) const {
    delete load;
}

GlDriverLoadPtr start_gl_driver_load() {
    return nullptr;
}

namespace {

float scale_from_dpi(unsigned dpi) {
    return dpi > 0 ? std::clamp(static_cast<float>(dpi) / 96.0f, 1.0f, 8.0f) : 0.0f;
}

// The scale of the display that holds `window`. GetDpiForWindow is looked up, since Windows before
// 10 lacks it (and then the system's one scale holds for every display).
float window_dpi_scale(SDL_Window *window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WINDOWS)
        return 0.0f;
    using GetDpiForWindowFn = UINT(WINAPI *)(HWND);
    static const auto get_dpi = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void *>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    return get_dpi ? scale_from_dpi(get_dpi(info.info.win.window)) : 0.0f;
}

} // namespace

// The system's scale, which is the main display's: the window opens there.
float desktop_scale() {
    float scale = 1.0f;
    if (HDC screen = ::GetDC(nullptr)) {
        scale = std::max(scale_from_dpi(static_cast<unsigned>(::GetDeviceCaps(screen, LOGPIXELSY))), 1.0f);
        ::ReleaseDC(nullptr, screen);
    }
    return scale;
}

float window_display_scale(SDL_Window *window, float current) {
    const float scale = window_dpi_scale(window);
    return scale > 0.0f ? scale : current;
}

class DragWatch {};

void DragWatchDeleter::operator()(DragWatch *watch) const {
    delete watch;
}

DragWatchPtr watch_file_drags(SDL_Window *) {
    return DragWatchPtr(new DragWatch);
}

bool follow_file_drag(const DragWatch &, const SDL_SysWMmsg &, bool &) {
    return false;
}

// Windows gives characters as messages of their own: no key is ever lent to one.
class KeyWatch {};

void KeyWatchDeleter::operator()(KeyWatch *watch) const {
    delete watch;
}

KeyWatchPtr watch_lent_keys(SDL_Window *) {
    return KeyWatchPtr(new KeyWatch);
}

std::optional<std::string> lent_key_text(KeyWatch &, const SDL_SysWMmsg &) {
    return std::nullopt;
}

} // namespace parlowen
