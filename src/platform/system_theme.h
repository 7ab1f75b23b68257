#pragma once
// The desktop's light/dark preference, followed while the program runs: on Linux the desktop
// portal's appearance settings, on Windows the light/dark app setting in the user's registry.

#include "util/repaint.h"

namespace parlowen {

// Starts following the desktop's colour scheme on a thread of its own (the first call only; later
// calls do nothing). The thread reads the setting once, then waits for the system's change
// notices (the portal's signals, the registry's notification) and calls `changed` after each
// change, so an idle window wakes to redraw. The first answer is in place when this returns (on
// Linux after a short wait at most), so the first frame already has the desktop's theme.
// GUI thread.
void follow_desktop_color_scheme(RepaintHandle changed);

// True when the desktop last said it prefers dark (the portal's "color-scheme" is 1; on Windows
// "AppsUseLightTheme" is 0); false for light, for no preference and when nothing answered. Any
// thread.
bool desktop_prefers_dark();

} // namespace parlowen
