#include "theme/animator.h"

#include "theme/context_state.h"
#include "theme/frames.h"

#include <algorithm>
#include <chrono>
#include <unordered_map>

namespace parlowen {

namespace {

// About one display refresh: frames keep coming at screen rate while something moves.
constexpr std::chrono::milliseconds kFrameWhileMoving{16};

struct Animation {
    float from = 0.0f;   // value when the target last changed (booleans: the value at `since`)
    float target = 0.0f; // where the value is heading
    double since = 0.0;  // Dear ImGui's time of `from`
};

// Both kinds share one map: a widget id animates one thing. Kept with the Dear ImGui context.
struct Animations {
    std::unordered_map<ImGuiID, Animation> by_id;
    int last_moving_frame = -1; // the last frame in which a value had not reached its target
};

Animations &animations() {
    return context_state<Animations>();
}

float finish_or_continue(float value, float target) {
    if (value != target) {
        request_frame_within(kFrameWhileMoving);
        animations().last_moving_frame = ImGui::GetFrameCount();
    }
    return value;
}

} // namespace

bool animation_was_running() {
    const int last = animations().last_moving_frame;
    return last >= 0 && last >= ImGui::GetFrameCount() - 1;
}

float animate_bool(ImGuiID id, bool on, float seconds) {
    const double now = ImGui::GetTime();
    const float target = on ? 1.0f : 0.0f;
    auto [it, fresh] = animations().by_id.try_emplace(id, Animation{target, target, now});
    Animation &a = it->second;
    if (fresh)
        return target;
    // Constant speed over the whole range: a fade reversed half-way takes half the time back.
    const float step = seconds > 0 ? static_cast<float>((now - a.since) / seconds) : 1.0f;
    a.from = a.from < target ? std::min(target, a.from + step) : std::max(target, a.from - step);
    a.target = target;
    a.since = now;
    return finish_or_continue(a.from, target);
}

float animate_value(ImGuiID id, float target, float seconds) {
    const double now = ImGui::GetTime();
    auto [it, fresh] = animations().by_id.try_emplace(id, Animation{target, target, now});
    Animation &a = it->second;
    if (fresh)
        return target;
    const auto position = [&] {
        const float t = seconds > 0 ? static_cast<float>((now - a.since) / seconds) : 1.0f;
        return a.from + (a.target - a.from) * std::clamp(t, 0.0f, 1.0f);
    };
    if (target != a.target) {
        // A new target starts from where the value is now and takes the full time again.
        a.from = position();
        a.target = target;
        a.since = now;
    }
    return finish_or_continue(position(), target);
}

} // namespace parlowen
