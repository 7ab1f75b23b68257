#pragma once
// The desktop's light/dark preference, read from the desktop portal's appearance settings and
// followed while the program runs.

#include "util/repaint.h"

namespace parlowen {

// Starts following the desktop's colour scheme on a thread of its own (the first call only; later
// calls do nothing). The thread reads the setting once, then waits for the portal's change signals
// and calls `changed` after each change, so an idle window wakes to redraw. The caller waits a
// short while for the first answer, so the first frame already has the desktop's theme.
// GUI thread.
void follow_desktop_color_scheme(RepaintHandle changed);

// True when the desktop last said it prefers dark (the portal's "color-scheme" is 1); false for
// light, for no preference and when nothing answered. Any thread.
bool desktop_prefers_dark();

} // namespace parlowen
