#pragma once
// One window per user. The first start claims the program's name with the desktop (on Linux a name
// on the session bus, on Windows a named pipe); a later start hands its files to that window, which
// adds them and comes to the front, and then ends. Without a session bus both go on as windows of
// their own, as before; the library's lock then keeps the second from sharing the first's files.

#include "util/channel.h"
#include "util/repaint.h"

#include <filesystem>
#include <vector>

namespace parlowen {

// The name the program is known by on the session bus, as its desktop files give it.
inline constexpr const char *kApplicationId = "app.parlowen.parlowen";

// Files a later start handed to this window: absolute paths, in the order given. Empty when the
// later start named none: it only asked for the window to come to the front.
struct HandedFiles {
    std::vector<std::filesystem::path> paths;
};

enum class WindowClaim {
    Claimed,    // this process is the window; what later starts hand over arrives on `handed`
    HandedOver, // a window was open and took `paths`: this process has nothing more to do
    Alone,      // no way to reach another start: this process is a window of its own
};

// Before the window opens, from the main thread, once. With Claimed, a thread of its own keeps
// answering later starts for the rest of the process's life, sending what they hand over to
// `handed` and calling `repaint` after each.
WindowClaim claim_window(const std::vector<std::filesystem::path> &paths, Sender<HandedFiles> handed,
                         RepaintHandle repaint);

} // namespace parlowen
