#pragma once
// Small drawing pieces the side panel's cards share: cards, spacing, hover texts and wrapped text.
// GUI thread only, inside a frame.

#include "app/side_panel_logic.h"
#include "theme/context_state.h"
#include "theme/frames.h"
#include "theme/look.h"
#include "theme/palette.h"
#include "theme/widgets.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <string>

namespace parlowen {

// Inner margins of every card: left, right, top, bottom.
inline constexpr float kCardMarginX = 16.0f;
inline constexpr float kCardMarginTop = 12.0f;
inline constexpr float kCardMarginBottom = 12.0f;
inline constexpr float kCardRounding = 12.0f;

// Space between two items beyond the usual item spacing.
inline void vertical_space(float points) {
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + points);
}

// After items placed on top of an earlier one: the layout goes on below that item, whose
// bottom-left corner is (x, bottom), without growing the content by a stray item spacing.
inline void continue_below(float x, float bottom) {
    ImGui::SetCursorScreenPos(ImVec2(x, bottom));
    ImGui::Dummy(ImVec2(0, 0));
}

// A card's fill and outline, the outline inside the rectangle on whole points.
inline void paint_card(ImDrawList *painter, ImVec2 min, ImVec2 max, Color fill, Color outline, float width) {
    paint_outlined(painter, min, max, fill, outline, kCardRounding, width);
}

// A card whose height follows its content. Between begin and end the layout cursor is inside the
// margins and `content_width` is the width the content may use; the card is drawn under the
// content (draw-list channel 0) once its height is known.
struct Card {
    ImVec2 origin;
    float width = 0;
    float content_width = 0;
};

inline Card begin_card() {
    Card card;
    card.origin = ImGui::GetCursorScreenPos();
    card.width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    card.content_width = std::max(card.width - 2 * kCardMarginX, 1.0f);
    ImGui::GetWindowDrawList()->ChannelsSplit(2);
    ImGui::GetWindowDrawList()->ChannelsSetCurrent(1);
    ImGui::SetCursorScreenPos(ImVec2(card.origin.x + kCardMarginX, card.origin.y + kCardMarginTop));
    ImGui::BeginGroup();
    return card;
}

inline void end_card(const Card &card, Color fill, Color outline) {
    ImGui::EndGroup();
    const float bottom = ImGui::GetItemRectMax().y + kCardMarginBottom;
    ImDrawList *painter = ImGui::GetWindowDrawList();
    painter->ChannelsSetCurrent(0);
    paint_card(painter, card.origin, ImVec2(card.origin.x + card.width, bottom), fill, outline, 1.0f);
    painter->ChannelsMerge();
    // The whole card is one item for the layout that follows.
    ImGui::SetCursorScreenPos(card.origin);
    ImGui::Dummy(ImVec2(card.width, bottom - card.origin.y));
}

inline constexpr float kHoverTextEdge = 4.0f; // kept free at the window's edges

// Where a hover text `size` big goes for the pointer at `mouse` in a window `display` big: 24
// points below the pointer, or 8 above it where the bottom edge is near, moved left from the right
// edge, and always whole inside the window (a text larger than the window keeps its top-left).
inline ImVec2 hover_text_origin(ImVec2 mouse, ImVec2 size, ImVec2 display) {
    constexpr float kBelow = 24.0f, kAbove = 8.0f, kEdge = kHoverTextEdge;
    ImVec2 at(mouse.x, mouse.y + kBelow);
    if (at.y + size.y > display.y - kEdge)
        at.y = mouse.y - kAbove - size.y;
    at.x = std::clamp(at.x, kEdge, std::max(kEdge, display.x - kEdge - size.x));
    at.y = std::clamp(at.y, kEdge, std::max(kEdge, display.y - kEdge - size.y));
    return at;
}

// Where the pointer rests: the hover text it rests on, since when, and in which frames.
struct HoverRest {
    std::string text;
    double since = 0;
    int frame = -1;
    int shown = -1; // the last frame that showed it
};

// The text explaining what is under the pointer, once the pointer has rested there for half a
// second (the frame loop wakes for that moment, so no further motion is needed), placed below the
// pointer so that it covers neither the control nor its label. It always lies whole inside the
// window: it moves left from the right edge, above the pointer at the bottom edge, and a text
// wider than the window wraps.
inline void hover_text(bool hovered, const char *text) {
    constexpr double kDelay = 0.5;
    HoverRest &resting = context_state<HoverRest>(); // one hover text can be shown at a time
    if (!hovered)
        return;
    const int frame = ImGui::GetFrameCount();
    const double now = ImGui::GetTime();
    // A new text, or the same one after a frame without it, starts the wait afresh.
    if (resting.text != text || resting.frame < frame - 1) {
        resting.text = text;
        resting.since = now;
    }
    resting.frame = frame;
    if (now - resting.since < kDelay) {
        request_frame_within(std::chrono::milliseconds(
            static_cast<long>(std::ceil((kDelay - (now - resting.since)) * 1000.0)) + 1));
        return;
    }
    // The toolkit keeps a hover text hidden in the first frame it is shown again (it measures it
    // there), so one more frame is needed before the pointer moves again.
    if (resting.shown != frame - 1)
        request_frame_within(std::chrono::milliseconds(0));
    resting.shown = frame;
    ImFont *font = ImGui::GetFont();
    note_text_for_fonts(text, font); // a saved file's path may hold any script
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const ImVec2 padding = ImGui::GetStyle().WindowPadding;
    const float wrap = std::max(display.x - 2 * kHoverTextEdge - 2 * padding.x, 1.0f);
    const ImVec2 text_size = font->CalcTextSizeA(font->FontSize, FLT_MAX, wrap, text);
    const ImVec2 size(std::ceil(text_size.x) + 2 * padding.x, std::ceil(text_size.y) + 2 * padding.y);
    ImGui::SetNextWindowPos(hover_text_origin(ImGui::GetIO().MousePos, size, display));
    ImGui::SetNextWindowSize(size);
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + wrap);
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

// Begins a window over the dimmed rest, centred, with `width` points of content inside `margin`
// and the card's look; true while it is open (then EndPopup closes it). Drawn each frame it shows.
bool begin_modal_card(const char *id, float width, float margin, const Palette &palette);

// A question over the dimmed window with `confirm_label` and Cancel: Delete when confirmed, Keep
// when closed without (Cancel, Escape, a click beside it, or `gone`: nothing left to ask about),
// else Open. Drawn each frame while the question is open.
DeletionAnswer draw_question(const char *id, const std::string &question, const char *confirm_label,
                             bool gone, const Palette &palette);

// Text at a size from the baked fonts, as a wrapped label as wide as `width` from the cursor.
inline void wrapped_text(std::string_view text, ImFont *font, Color color, float width) {
    note_text_for_fonts(text, font);
    ImGui::PushFont(font);
    ImGui::PushStyleColor(ImGuiCol_Text, to_u32(color));
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

} // namespace parlowen
