// The footer bar: the automatic-update switch at the left; the feedback link and the version at the
// right end of the same row.

#include "app/footer_bar.h"

#include "app/feedback_send.h"
#include "app/panel_draw.h"
#include "app/panels.h"
#include "theme/focus.h"
#include "theme/widgets.h"

#include <cmath>
#include <string>

namespace parlowen {

namespace {

constexpr float kFooterTextSize = 12.5f;
constexpr float kSwitchBoxSize = 18.0f; // the check-box glyph size of the whole window
constexpr float kSwitchRounding = 5.0f; // a little rounder than the other widgets
constexpr float kLinkToVersionGap = 8.0f;
constexpr const char *kSwitchHoverText =
    "Checks for new versions about once a day and installs them in the background.";

} // namespace

void change_auto_update(App &app, bool on) {
    app.settings.auto_update = on;
    app.outside->save_settings(app.settings);
}

void apply_footer_requests(App &app, const FooterRequests &requests) {
    if (requests.auto_update)
        change_auto_update(app, *requests.auto_update);
    if (requests.open_feedback)
        open_feedback_window(app);
}

FooterRequests draw_footer_bar(const App &app, const Palette &palette) {
    FooterRequests asked;
    ImFont *font = font_for(kFooterTextSize);
    const ImVec2 row = ImGui::GetCursorScreenPos();
    const float row_width = ImGui::GetContentRegionAvail().x;

    ImGui::PushFont(font);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, kSwitchRounding);
    // The box is the frame height: the label's size plus the vertical padding.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                        ImVec2(ImGui::GetStyle().FramePadding.x, (kSwitchBoxSize - font->FontSize) / 2));
    ImGui::PushStyleColor(ImGuiCol_Text, to_u32(palette.text_muted));
    bool on = app.settings.auto_update;
    const ImGuiID switch_id = ImGui::GetID("Automatically update");
    bool changed = ImGui::Checkbox("Automatically update", &on);
    if (focus_control(switch_id, ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), kSwitchRounding)
            .activated) {
        on = !on; // Space or Enter flips it like a click
        changed = true;
    }
    if (changed)
        asked.auto_update = on;
    const bool switch_hovered = ImGui::IsItemHovered();
    const float row_height = ImGui::GetItemRectSize().y;
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
    ImGui::PopFont();
    hover_text(switch_hovered, kSwitchHoverText);

    // The right-hand group, placed from the row's right end leftwards and centred on the row.
    const std::string version = "v" + app.version;
    const std::string &link = app.feedback_window.feedback_texts[0];
    note_text_for_fonts(version, font);
    const float version_width = text_width(font, version);
    const float link_width = text_width(font, link);
    const float text_top = row.y + std::round((row_height - font->FontSize) / 2);
    const float right = row.x + row_width;

    ImGui::SetCursorScreenPos(ImVec2(right - version_width, text_top));
    ImGui::PushFont(font);
    ImGui::PushStyleColor(ImGuiCol_Text, to_u32(palette.text_muted));
    ImGui::TextUnformatted(version.c_str());
    ImGui::PopStyleColor();
    ImGui::PopFont();

    ImGui::SetCursorScreenPos(ImVec2(right - version_width - kLinkToVersionGap - link_width, text_top));
    asked.open_feedback = link_button((link + "##feedback-link").c_str(), palette.accent_text).clicked;

    continue_below(row.x, row.y + row_height);
    return asked;
}

} // namespace parlowen
