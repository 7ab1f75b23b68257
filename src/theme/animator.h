#pragma once
// Values that ease towards a target over a fixed time, keyed by Dear ImGui widget id. While a value
// is still moving it asks the window for another frame, so an animation runs to its end even when
// no input arrives. GUI thread only.

#include <imgui.h>

namespace parlowen {

// How long hover effects take to fade in and out, in seconds.
inline constexpr float kHoverFade = 0.12f;

// 0 to 1 while `on` holds, back to 0 while it does not, linearly over `seconds`. An id seen for the
// first time starts at its end value, so nothing fades in when a widget first appears.
float animate_bool(ImGuiID id, bool on, float seconds);

// Moves from wherever the value is towards `target` over `seconds` whenever the target changes.
// An id seen for the first time starts at `target`.
float animate_value(ImGuiID id, float target, float seconds);

// Whether some value was still on its way in the last frame drawn: what is on screen may not be
// its final look yet. Called at the start of a frame.
bool animation_was_running();

} // namespace parlowen
