#pragma once
// Keyboard focus over the whole window. Dear ImGui moves Tab only between its text fields, and our
// controls are mostly painted by hand, so the window keeps a focus order of its own: every control
// that can act registers itself each frame with an id and its rectangle, and Tab / Shift+Tab move
// through last frame's controls in reading order. Space or Enter act on the focused control.
//
// Reading order: controls are ordered by group (the caller numbers its panels in reading order,
// whatever order it draws them in), then in the order they registered. The focus ring, 2 points of
// `accent` around the control beyond a 2-point gap of the window's background (so that it shows on
// controls filled with the accent too), shows only after keyboard use; a mouse click hides it and puts the
// focus on the clicked control, so that Tab goes on from there.
//
// GUI thread only. begin_focus_frame and end_focus_frame bracket the layout of each frame.

#include "theme/palette.h"

#include <imgui.h>

namespace parlowen {

// The keys the window shell counted for one frame (a press and its release may both arrive within
// one frame, where Dear ImGui would see no press).
struct FocusKeys {
    int tab = 0;      // without Shift
    int back_tab = 0; // Shift+Tab
    int activate = 0; // Space, or Enter without Ctrl
    int up = 0, down = 0;
    int escape = 0;
};

// Starts the frame's focus order: applies Tab / Shift+Tab to last frame's order. Inside a Dear
// ImGui frame, before the first control registers.
void begin_focus_frame(const FocusKeys &keys, const Palette &palette);

// Registers the controls that follow in group `group` (0 first). A modal group, such as a window
// over all others, takes the keyboard alone: the rest of the window is out of the order while it
// is drawn.
void set_focus_group(int group, bool modal = false);

// Ends the frame's order: settles a click on a control, sorts the order for the next frame and
// paints the ring of the focused control over the window it belongs to.
void end_focus_frame();

struct FocusState {
    bool focused = false;   // the control has the focus and the ring shows (keyboard in use)
    bool arrived = false;   // the keyboard moved the focus onto it in this frame
    bool activated = false; // Space or Enter acted on it in this frame
};

// Registers a control that can take the focus, with its rectangle in screen points and the corner
// radius the ring follows. Registered again in the same frame, it keeps its first place and
// rectangle. When the focus arrives at a control outside the current window's view, the window
// scrolls it into view.
FocusState focus_control(ImGuiID id, ImVec2 min, ImVec2 max, float rounding);

// The control with `id` has the focus and the ring shows; for controls that only show parts of
// themselves (a row's buttons) while the pointer or the keyboard is on them.
bool keyboard_focus_on(ImGuiID id);

// The control with `id` has the focus, shown or not (a click puts it there without the ring): for
// controls that take keys of their own while they have it.
bool has_focus(ImGuiID id);

// The control with the focus while the ring shows, else 0.
ImGuiID keyboard_focus();

// Puts the focus on `id` without showing the ring: a control that took the keyboard another way
// (a text field given it by a shortcut) becomes the place Tab goes on from.
void take_focus(ImGuiID id);

// This frame's keys, for controls with keys of their own (an open list's Up and Down).
const FocusKeys &focus_keys();

} // namespace parlowen
