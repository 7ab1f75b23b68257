#include "theme/focus.h"

#include "theme/context_state.h"
#include "theme/frames.h"
#include "theme/look.h"
#include "theme/widgets.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <unordered_set>
#include <vector>

namespace parlowen {

namespace {

constexpr float kRingWidth = 2.0f;
constexpr float kRingGap = 2.0f; // between the control and its ring

struct Entry {
    ImGuiID id = 0;
    int group = 0;
    ImVec2 min, max;
    float rounding = 0;
    ImDrawList *painter = nullptr; // of the window the control is drawn in
    ImVec2 clip_min, clip_max;     // that window's clip rectangle when the control registered
};

// GUI thread only: one window, one focus, kept with the window's Dear ImGui context.
struct FocusOrder {
    std::vector<Entry> entries; // this frame's, in registration order
    // Their ids: a control may register again when drawn, and a list of thousands of rows must
    // not look through every earlier entry for each one.
    std::unordered_set<ImGuiID> known;
    std::vector<ImGuiID> order; // last frame's, in reading order
    ImGuiID focus = 0;          // 0: nothing has the focus
    std::size_t last_index = 0; // the focused control's place in the order, for when it goes away
    bool ring = false;          // the keyboard was used since the last click
    ImGuiID arrived = 0;        // moved onto by the keyboard in this frame
    ImGuiID clicked = 0;        // the control under this frame's click
    int group = 0;
    int modal_group = -1;
    FocusKeys keys;
    int activate = 0; // keys.activate, unless a text field has the keyboard
    Color ring_color;
    Color gap_color;
    int frame = -1; // Dear ImGui's count of the last frame
};

FocusOrder &state() {
    return context_state<FocusOrder>();
}

bool any_mouse_click() {
    for (int b = 0; b < 3; ++b)
        if (ImGui::IsMouseClicked(b))
            return true;
    return false;
}

// Scrolls the current window so that [min, max] is inside its view, when the window scrolls.
void scroll_into_view(ImVec2 min, ImVec2 max) {
    const float top = ImGui::GetWindowPos().y, bottom = top + ImGui::GetWindowHeight();
    const float scroll = ImGui::GetScrollY();
    float target = scroll;
    if (min.y < top)
        target = scroll - (top - min.y);
    else if (max.y > bottom)
        target = scroll + std::min(max.y - bottom, min.y - top);
    target = std::clamp(target, 0.0f, ImGui::GetScrollMaxY());
    if (target != scroll) {
        ImGui::SetScrollY(target);
        request_frame_within(std::chrono::milliseconds(0));
    }
}

} // namespace

void begin_focus_frame(const FocusKeys &keys, const Palette &palette) {
    FocusOrder &s = state();
    // A new Dear ImGui context (its frames count from the start again) starts with no focus.
    const int frame = ImGui::GetFrameCount();
    if (frame <= s.frame)
        s = FocusOrder{};
    s.frame = frame;
    s.entries.clear();
    s.known.clear();
    s.arrived = 0;
    s.clicked = 0;
    s.group = 0;
    s.modal_group = -1;
    s.keys = keys;
    s.ring_color = palette.accent;
    s.gap_color = palette.background;
    // Space and Enter belong to a text field while it has the keyboard.
    const bool typing = ImGui::GetIO().WantTextInput;
    s.activate = typing ? 0 : keys.activate;
    if (any_mouse_click())
        s.ring = false;

    const int steps = keys.tab - keys.back_tab;
    if ((keys.tab > 0 || keys.back_tab > 0) && !s.order.empty()) {
        const auto n = static_cast<long>(s.order.size());
        const auto found = std::find(s.order.begin(), s.order.end(), s.focus);
        long from = 0;
        if (found != s.order.end())
            from = found - s.order.begin();
        else if (s.focus != 0) // it went away: go on from its place
            from = std::min<long>(static_cast<long>(s.last_index), n) - (steps > 0 ? 1 : 0);
        else // nothing focused yet: Tab starts at the first control, Shift+Tab at the last
            from = steps > 0 ? -1 : n;
        const long to = ((from + steps) % n + n) % n;
        s.focus = s.order[static_cast<std::size_t>(to)];
        s.last_index = static_cast<std::size_t>(to);
        s.arrived = s.focus;
        s.ring = true;
        // A text field that had the keyboard lets go of it; one that the focus moves to takes it.
        if (typing)
            release_text_field();
    }
    if (!s.ring)
        s.activate = 0; // keys act only on a focus the user can see
}

void set_focus_group(int group, bool modal) {
    FocusOrder &s = state();
    s.group = group;
    if (modal)
        s.modal_group = group;
}

FocusState focus_control(ImGuiID id, ImVec2 min, ImVec2 max, float rounding) {
    FocusOrder &s = state();
    if (s.known.insert(id).second) {
        ImDrawList *painter = ImGui::GetWindowDrawList();
        s.entries.push_back(
            {id, s.group, min, max, rounding, painter, painter->GetClipRectMin(), painter->GetClipRectMax()});
        if (ImGui::IsMouseClicked(0) && ImGui::IsMouseHoveringRect(min, max) &&
            ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem))
            s.clicked = id; // the last one wins: buttons on a row register after the row
        if (s.arrived == id)
            scroll_into_view(min, max);
    }
    FocusState out;
    out.focused = s.ring && s.focus == id;
    out.arrived = s.arrived == id;
    out.activated = out.focused && s.activate > 0;
    return out;
}

bool keyboard_focus_on(ImGuiID id) {
    const FocusOrder &s = state();
    return s.ring && s.focus == id;
}

bool has_focus(ImGuiID id) {
    return id != 0 && state().focus == id;
}

ImGuiID keyboard_focus() {
    const FocusOrder &s = state();
    return s.ring ? s.focus : 0;
}

void take_focus(ImGuiID id) {
    state().focus = id;
}

const FocusKeys &focus_keys() {
    return state().keys;
}

void end_focus_frame() {
    FocusOrder &s = state();
    if (s.clicked != 0)
        s.focus = s.clicked;
    std::stable_sort(s.entries.begin(), s.entries.end(),
                     [](const Entry &a, const Entry &b) { return a.group < b.group; });
    if (s.modal_group >= 0)
        std::erase_if(s.entries, [&](const Entry &e) { return e.group != s.modal_group; });
    s.order.clear();
    for (std::size_t i = 0; i < s.entries.size(); ++i) {
        const Entry &e = s.entries[i];
        s.order.push_back(e.id);
        if (e.id != s.focus)
            continue;
        s.last_index = i;
        if (!s.ring)
            continue;
        // Two points of accent outside the control, parted from it by two points of the window's
        // background, over everything else in its window: a ring right against a control filled
        // with the accent would only look like a larger control. The window's clip rectangle grows
        // by the ring, so a control at its edge keeps a whole ring.
        const float gap = kRingGap, d = kRingWidth;
        e.painter->PushClipRect(ImVec2(e.clip_min.x - gap - d, e.clip_min.y - gap - d),
                                ImVec2(e.clip_max.x + gap + d, e.clip_max.y + gap + d), false);
        // Dear ImGui strokes half a point inside the rectangle it is given: a stroke `width` wide
        // whose outer side lies `reach` points outside the control is given the rectangle
        // reach - width / 2 + 0.5 outside it, on whole points.
        const auto stroke = [&](float reach, float width, Color color) {
            const float out = reach - width / 2 + 0.5f;
            const ImVec2 min(std::round(e.min.x) - out, std::round(e.min.y) - out);
            const ImVec2 max(std::round(e.max.x) + out, std::round(e.max.y) + out);
            const float rounding = e.rounding > 0 ? e.rounding + reach - width / 2 : 0.0f;
            e.painter->AddRect(min, max, to_u32(color), rounding, 0, width);
        };
        stroke(gap, gap, s.gap_color);
        stroke(gap + d, d, s.ring_color);
        e.painter->PopClipRect();
    }
}

} // namespace parlowen
