/*
 * Shows a question as a centred modal card and turns the current frame's input into an answer.
 * begin_modal_card opens and styles the popup; draw_question fills it, reads the keys and clicks,
 * and closes it once there is an answer. Until then it returns Open, and the caller draws it again
 * in the next frame.
 */
#include "app/panel_draw.h"

#include <imgui.h>

#include <algorithm>

namespace parlowen {

// On true the caller must finish with ImGui::EndPopup; on false it must not.
bool begin_modal_card(const char *id, float width, float margin, const Palette &palette) {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    if (!ImGui::IsPopupOpen(id))
        ImGui::OpenPopup(id);
    ImGui::SetNextWindowPos(ImVec2(display.x / 2, display.y / 2), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    // The width is fixed; the height follows the content.
    ImGui::SetNextWindowSize(ImVec2(width + 2 * margin, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(margin, margin));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 12.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
    ImGui::PushStyleColor(ImGuiCol_PopupBg, to_u32(palette.surface));
    ImGui::PushStyleColor(ImGuiCol_Border, to_u32(palette.border));
    const bool open = ImGui::BeginPopupModal(id, nullptr,
                                             ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                                 ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                                 ImGuiWindowFlags_AlwaysAutoResize);
    // The card has taken its style by now; popping here keeps these values off its contents and
    // balances the stack on both results.
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(3);
    return open;
}

DeletionAnswer draw_question(const char *id, const std::string &question, const char *confirm_label,
                             bool gone, const Palette &palette) {
    // A display 400 wide gives 320 of text, 360 with both margins.
    const float width = std::clamp(ImGui::GetIO().DisplaySize.x - 80.0f, 240.0f, 380.0f);
    if (!begin_modal_card(id, width, 20.0f, palette))
        return DeletionAnswer::Keep;
    bool close = gone;
    // In the card's first frame the click that opened it could still count as one outside it.
    if (!close && !ImGui::IsWindowAppearing()) {
        const ImVec2 min = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
        const bool escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
        const bool backdrop = ImGui::IsMouseClicked(ImGuiMouseButton_Left) &&
                              !ImGui::IsMouseHoveringRect(min, ImVec2(min.x + size.x, min.y + size.y), false);
        close = escape || backdrop;
    }
    wrapped_text(question, font_for(kBodyTextSize), palette.text, width);
    vertical_space(16.0f);
    const float row_top = ImGui::GetCursorPosY();
    ImGui::PushID(id);
    const bool confirmed = primary_button(confirm_label, palette, true, 120.0f).clicked;
    const float row_bottom = ImGui::GetItemRectMax().y;
    ImGui::SameLine();
    // Centres the 32-high Cancel on the confirm button: a height of 40 moves it down by 4.
    ImGui::SetCursorPosY(row_top + (ImGui::GetItemRectSize().y - 32.0f) / 2);
    close = secondary_button("Cancel", palette).clicked || close;
    ImGui::PopID();
    continue_below(ImGui::GetWindowPos().x + ImGui::GetStyle().WindowPadding.x, row_bottom);
    // Closing wins over confirming, so nothing is deleted if `gone` turns true in the frame of the
    // click.
    const DeletionAnswer answer = confirmed && !close ? DeletionAnswer::Delete
                                  : close             ? DeletionAnswer::Keep
                                                      : DeletionAnswer::Open;
    if (answer != DeletionAnswer::Open)
        ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return answer;
}

} // namespace parlowen
