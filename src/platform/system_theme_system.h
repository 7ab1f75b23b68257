#pragma once
// The system's side of system_theme.h: where the preference is read and how its changes are
// waited for, one implementation per system (system_theme.cpp, system_theme_windows.cpp) beneath
// the shared part in system_theme_common.cpp. Only the platform layer includes this.

#include "util/repaint.h"

namespace parlowen::system_theme_system {

// Starts the thread that follows the system's setting and reports each reading to record_dark.
// Called once, from follow_desktop_color_scheme; returns once the first reading is in place, or
// after a short wait at most.
void start_following(RepaintHandle changed);

// Keeps `dark` as the desktop's preference, and calls `changed` when it differs from the one kept
// before. Any thread.
void record_dark(bool dark, const RepaintHandle &changed);

} // namespace parlowen::system_theme_system
