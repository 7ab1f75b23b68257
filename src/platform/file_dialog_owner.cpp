#include "platform/file_dialog_owner.h"
#include "platform/file_dialog.h"

#include <SDL.h>

#include <utility>

namespace parlowen {

namespace {

FileDialogOwner g_owner; // GUI thread only

// SDL calls event watches on the thread that adds the event. Window events come only from the GUI
// thread's reading of the window system; other threads only push the repaint event, which is
// passed over before anything else is read.
int redraw_on_exposure(void *, SDL_Event *event) {
    if (event->type != SDL_WINDOWEVENT || !g_owner.window || !g_owner.redraw ||
        event->window.windowID != SDL_GetWindowID(g_owner.window))
        return 1;
    switch (event->window.event) {
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED: g_owner.redraw(); break;
    default: break;
    }
    return 1;
}

} // namespace

void set_file_dialog_owner(SDL_Window *window, std::function<void()> redraw) {
    g_owner.window = window;
    g_owner.redraw = std::move(redraw);
}

const FileDialogOwner &file_dialog_owner() {
    return g_owner;
}

OwnerRedraw::OwnerRedraw() {
    SDL_AddEventWatch(redraw_on_exposure, nullptr);
}

OwnerRedraw::~OwnerRedraw() {
    SDL_DelEventWatch(redraw_on_exposure, nullptr);
}

void pump_owner_events() {
    if (g_owner.window)
        SDL_PumpEvents();
}

} // namespace parlowen
