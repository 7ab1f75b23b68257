/*
 * Keeps the earliest requested frame time in one variable: a later request can only bring it
 * forward, and taking it clears it.
 */
#include "util/frames.h"

namespace parlowen {

namespace {
std::optional<FrameClock::time_point> g_deadline; // GUI thread only
}

void request_frame_within(std::chrono::milliseconds delay) {
    auto at = FrameClock::now() + delay;
    if (!g_deadline || at < *g_deadline)
        g_deadline = at;
}

std::optional<FrameClock::time_point> take_frame_deadline() {
    auto out = g_deadline;
    g_deadline.reset();
    return out;
}

} // namespace parlowen
