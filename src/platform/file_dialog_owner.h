#pragma once
// The window that owns the file dialogs, shared by the Linux and the Windows dialog. GUI thread.

#include <functional>

struct SDL_Window;

namespace parlowen {

struct FileDialogOwner {
    SDL_Window *window = nullptr; // null until the window shell names it
    std::function<void()> redraw;
};

const FileDialogOwner &file_dialog_owner();

// While one lives, every exposure or resize of the owner's window draws its last frame again, as
// SDL reports it: on Windows from the window's own message handling, which the dialog's loop
// dispatches; on Linux when SDL reads the X events (pump_owner_events).
class OwnerRedraw {
  public:
    OwnerRedraw();
    ~OwnerRedraw();
    OwnerRedraw(const OwnerRedraw &) = delete;
    OwnerRedraw &operator=(const OwnerRedraw &) = delete;
};

// Lets SDL read the window system's events, which redraws the owner when they ask for it.
void pump_owner_events();

} // namespace parlowen
