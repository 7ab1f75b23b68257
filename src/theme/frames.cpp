/*
 * Keeps one pending deadline per Dear ImGui context, which requests can only bring forward.
 */
#include "theme/frames.h"

#include "theme/context_state.h"

namespace parlowen {

namespace {
struct FrameDeadline {
    std::optional<FrameClock::time_point> at;
};
} // namespace

void request_frame_within(std::chrono::milliseconds delay) {
    auto at = FrameClock::now() + delay;
    auto &deadline = context_state<FrameDeadline>().at;
    // With 500 ms pending, a 100 ms request replaces it; 900 ms is dropped.
    if (!deadline || at < *deadline)
        deadline = at;
}

std::optional<FrameClock::time_point> take_frame_deadline() {
    // Left in place, a past deadline would beat every later request.
    return std::exchange(context_state<FrameDeadline>().at, std::nullopt);
}

} // namespace parlowen
