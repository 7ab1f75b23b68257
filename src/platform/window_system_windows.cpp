// The window system beneath SDL on Windows: SDL's own Windows driver does the work, so little is
// left here. Windows scales a window that does not declare itself aware of the display's scale,
// and SDL does not report drags of files over a window, only the drop.

#include "platform/window_system.h"

#include <SDL.h>
#include <SDL_syswm.h>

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
}

float desktop_scale() {
    return 1.0f;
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
