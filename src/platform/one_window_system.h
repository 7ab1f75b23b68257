#pragma once
// The system's side of one_window.h: how the first start is found and how files reach it, one
// implementation per system (one_window.cpp over the session bus, one_window_windows.cpp over a
// named pipe) beneath the shared part in one_window_common.cpp. Only the platform layer includes
// this.

#include "platform/one_window.h"

#include <filesystem>
#include <functional>
#include <vector>

namespace parlowen::one_window_system {

// Whether another start could be reached at all; when not, each start is a window of its own and
// no thread is started for it. Main thread.
bool reachable();

// On a thread of its own: claims the window, or hands `paths` to the window that holds it. Calls
// `decided` once with the outcome; after Claimed it goes on answering later starts, calling
// `deliver` with what each hands over, for the rest of the process's life.
void claim_and_serve(const std::vector<std::filesystem::path> &paths,
                     const std::function<void(WindowClaim)> &decided,
                     const std::function<void(HandedFiles)> &deliver);

} // namespace parlowen::one_window_system
