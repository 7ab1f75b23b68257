#pragma once
// Frame requests made while a frame is being built (GUI thread only, on the current Dear ImGui
// context). The window shell reads the earliest request after each frame and sleeps until then, or
// until input or a repaint arrives.

#include <chrono>
#include <optional>
#include <utility>

namespace parlowen {

using FrameClock = std::chrono::steady_clock;

// Asks for another frame within `delay` (zero: as soon as possible, e.g. while something animates).
void request_frame_within(std::chrono::milliseconds delay);

// The earliest requested frame time since the last call, and forgets it. Window shell only.
std::optional<FrameClock::time_point> take_frame_deadline();

} // namespace parlowen
