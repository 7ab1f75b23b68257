// The feedback window: a modal over the dimmed main window, holding the note editor or the
// thank-you view. Drawing collects the frame's requests; feedback_send.h applies them.

#include "app/feedback_send.h"
#include "app/panel_draw.h"
#include "app/panels.h"
#include "app/wrapped_field.h"
#include "theme/animator.h"
#include "theme/focus.h"
#include "theme/widgets.h"

#include <algorithm>
#include <string>

namespace parlowen {

namespace {

constexpr const char *kWindowId = "feedback";
constexpr float kMargin = 20.0f;
constexpr float kSmallTextSize = 12.5f;
constexpr int kNoteMinLines = 4;
constexpr int kNoteMaxLines = 12; // beyond this the field scrolls, so the window stays on screen
constexpr float kSendMinWidth = 120.0f;

enum Text : std::size_t {
    kTitle = 1,
    kExplanation = 2,
    kPlaceholder = 3,
    kSend = 4,
    kSending = 5,
    kCancel = 6,
    kClose = 7,
    kThanks = 8,
};

// The note field; gives nothing, edits go straight into the note. `closing`: the window closes
// this frame on Escape, which must not also undo the edits the field is holding.
void note_field(App &app, const Palette &palette, float width, bool closing) {
    FeedbackWindow &window = app.feedback_window;
    const bool sending = window.feedback.kind == FeedbackState::Kind::Sending;
    std::string &note = window.feedback_note;
    ImFont *font = font_for(kBodyTextSize);
    note_text_for_fonts(note, font);
    ImGui::PushFont(font);
    const ImGuiStyle &style = ImGui::GetStyle();
    // Lines wrap at the field's width, less room for its scroll bar and the cursor.
    const float wrap_width = std::max(width - 2 * style.FramePadding.x - style.ScrollbarSize - 2.0f, 1.0f);
    const int lines =
        std::clamp(wrap_field(window.note_field, note, wrap_width), kNoteMinLines, kNoteMaxLines);
    const float height = ImGui::GetTextLineHeight() * static_cast<float>(lines) + 2 * style.FramePadding.y;
    // Escape in an active field restores the text it had when it took the focus; read-only, it
    // only lets go, and the text stays as it is.
    const ImGuiInputTextFlags flags = closing ? ImGuiInputTextFlags_ReadOnly : 0;
    // In the keyboard's order the field takes the keyboard when Tab arrives at it.
    const ImGuiID note_id = ImGui::GetID("##note");
    const ImVec2 field_min = ImGui::GetCursorScreenPos();
    if (!sending) {
        const FocusState focus =
            focus_control(note_id, field_min, ImVec2(field_min.x + width, field_min.y + height), 8.0f);
        if (focus.arrived || focus.activated)
            ImGui::SetKeyboardFocusHere();
    }
    ImGui::BeginDisabled(sending);
    const bool active = wrapped_text_field("##note", note, window.note_field, ImVec2(width, height),
                                           wrap_width, kFeedbackNoteLimit, flags);
    ImGui::EndDisabled();
    if (active)
        take_focus(note_id); // Tab goes on from the field
    if (note.empty()) {
        const ImVec2 field = ImGui::GetItemRectMin();
        const ImVec2 padding = style.FramePadding;
        // Two points to the right, so the caret of the empty field stands before the first letter
        // instead of over it.
        const ImVec2 at(field.x + padding.x + 2, field.y + padding.y);
        const std::string &placeholder = window.feedback_texts[kPlaceholder];
        note_text_for_fonts(placeholder, font);
        ImGui::GetWindowDrawList()->AddText(font, font->FontSize, at, to_u32(palette.text_muted),
                                            placeholder.c_str());
    }
    ImGui::PopFont();
    // An empty note takes the keyboard, so the user can type at once; not while a button is held,
    // which would lose its click, and not once Tab has moved the keyboard on to a button.
    const ImGuiID keyboard = keyboard_focus();
    if (note.empty() && !sending && !active && !ImGui::IsAnyItemActive() &&
        (keyboard == 0 || keyboard == note_id))
        ImGui::SetKeyboardFocusHere(-1);
}

FeedbackRequests feedback_window(App &app, const Palette &palette, float width) {
    FeedbackWindow &window = app.feedback_window;
    const auto &texts = window.feedback_texts;
    const bool sending = window.feedback.kind == FeedbackState::Kind::Sending;
    FeedbackRequests requests;

    // Dismissing: Escape while this window has the keyboard, or a click on the backdrop; not while
    // a send runs, and not on the frame that opened the window.
    if (!sending && !ImGui::IsWindowAppearing()) {
        const ImVec2 min = ImGui::GetWindowPos();
        const ImVec2 size = ImGui::GetWindowSize();
        const ImVec2 max(min.x + size.x, min.y + size.y);
        const bool escape = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) &&
                            ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
        const bool backdrop =
            ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !ImGui::IsMouseHoveringRect(min, max, false);
        requests.close = escape || backdrop;
    }

    wrapped_text(texts[kTitle], font_for(kHeadingTextSize, FontFamily::Semibold), palette.text, width);
    vertical_space(4);

    if (window.feedback.kind == FeedbackState::Kind::Sent) {
        wrapped_text(texts[kThanks], font_for(kBodyTextSize), palette.text_muted, width);
        vertical_space(16);
        if (primary_button((texts[kClose] + "##close").c_str(), palette, true, width).clicked)
            requests.close = true;
        return requests;
    }

    wrapped_text(texts[kExplanation], font_for(kBodyTextSize), palette.text_muted, width);
    vertical_space(12);
    note_field(app, palette, width, requests.close);
    if (window.feedback.kind == FeedbackState::Kind::Writing && window.feedback.error) {
        vertical_space(6);
        wrapped_text(*window.feedback.error, font_for(kSmallTextSize), palette.danger, width);
    }
    vertical_space(14);

    const float row_top = ImGui::GetCursorPosY();
    const std::string &send_label = sending ? texts[kSending] : texts[kSend];
    if (primary_button((send_label + "##send").c_str(), palette, feedback_send_active(window), kSendMinWidth)
            .clicked)
        requests.send = true;
    const float row_bottom = ImGui::GetItemRectMax().y;
    ImGui::SameLine();
    // Centred on the taller Send button.
    ImGui::SetCursorPosY(row_top + (ImGui::GetItemRectSize().y - 32.0f) / 2);
    ImGui::BeginDisabled(sending);
    if (secondary_button((texts[kCancel] + "##cancel").c_str(), palette).clicked)
        requests.close = true;
    ImGui::EndDisabled();
    continue_below(ImGui::GetWindowPos().x + ImGui::GetStyle().WindowPadding.x, row_bottom);
    return requests;
}

} // namespace

void draw_feedback_window(App &app, const Palette &palette) {
    const float width = feedback_content_width(ImGui::GetIO().DisplaySize.x);
    if (!begin_modal_card(kWindowId, width, kMargin, palette))
        return;
    // The toolkit fades the backdrop in over a few frames: keep them coming until it is dark.
    const ImGuiID fade = ImGui::GetID("backdrop-fade");
    if (ImGui::IsWindowAppearing())
        animate_bool(fade, false, 0.0f);
    animate_bool(fade, true, 0.25f);

    apply_feedback_requests(app, feedback_window(app, palette, width));
    if (app.feedback_window.feedback.kind == FeedbackState::Kind::Closed)
        ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

} // namespace parlowen
