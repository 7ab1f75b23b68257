#pragma once
// Small drawing pieces the side panel's cards share: cards, spacing, hover texts and wrapped text.
// GUI thread only, inside a frame.

#include "theme/look.h"
#include "theme/palette.h"
#include "theme/widgets.h"

#include <imgui.h>

#include "util/frames.h"

#include <algorithm>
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

// The text explaining what is under the pointer, once the pointer has rested there for half a
// second, placed below the pointer so that it covers neither the control nor its label.
inline void hover_text(bool hovered, const char *text) {
    constexpr double kDelay = 0.5;
    struct Resting {
        std::string text;
        double since = 0;
        int frame = -1;
    };
    static Resting resting; // GUI thread only: one hover text can be shown at a time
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
    note_text_for_fonts(text, font_for(kBodyTextSize)); // a saved file's path may hold any script
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    ImGui::SetNextWindowPos(ImVec2(mouse.x, mouse.y + 24.0f));
    ImGui::SetTooltip("%s", text);
}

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
