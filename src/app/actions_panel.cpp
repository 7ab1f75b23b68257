// The bottom of the side panel: the options card (language, speech model, "More options"), then
// one of the download card, the transcription card or the idle controls with the Transcribe
// button.
//
// Index:
//   options card   - language picker, model selector, description, "More options"
//   progress_card  - title, percentage, bar, detail and its button
//   idle controls  - the download error and the Transcribe button
//   draw_actions   - the area as a whole

#include "app/panel_draw.h"
#include "app/panels.h"
#include "app/side_panel_logic.h"
#include "app/transcribe_controls.h"
#include "model/catalogue.h"
#include "theme/animator.h"
#include "theme/context_state.h"
#include "theme/focus.h"
#include "theme/widgets.h"
#include "util/text_format.h"

#include <imgui.h>

#include <cfloat>
#include <chrono>
#include <string>

namespace parlowen {

namespace {

// --- options card ---------------------------------------------------------------------------

void language_picker(const App &app, ActionsRequests &asked, const Palette &palette, float width, bool busy) {
    const std::string shown = language_picker_text(app.languages, app.settings.language);
    // "Detect automatically" first, then the languages in the list's order (by display name).
    std::vector<std::string_view> entries{"Detect automatically"};
    std::optional<std::size_t> selected;
    if (app.settings.language == "auto")
        selected = 0;
    for (const auto &[code, name] : app.languages) {
        if (!selected && code == app.settings.language)
            selected = entries.size();
        entries.emplace_back(name);
    }
    if (auto chosen = drop_down("##language", shown, entries, selected, width, !busy, palette)) {
        asked.language = *chosen == 0 ? std::string("auto") : app.languages[*chosen - 1].first;
    }
}

void model_selector(const App &app, ActionsRequests &asked, const Palette &palette, float width, bool busy) {
    ImGui::PushID("model");
    const ImGuiID thumb_id = ImGui::GetID("thumb");
    ImGui::Dummy(ImVec2(width, 32.0f));
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    ImDrawList *painter = ImGui::GetWindowDrawList();
    painter->AddRectFilled(min, max, to_u32(palette.control_fill), 8.0f);

    const ImVec2 inner_min(min.x + 3, min.y + 3), inner_max(max.x - 3, max.y - 3);
    const float segment = (inner_max.x - inner_min.x) / 2;
    const ModelKind chosen = model_kind_from_setting(app.settings.model);
    const float p = animate_value(thumb_id, static_cast<float>(model_index(chosen)), 0.15f);
    const float thumb_x = inner_min.x + p * segment;
    painter->AddRectFilled(ImVec2(thumb_x, inner_min.y), ImVec2(thumb_x + segment, inner_max.y),
                           to_u32(busy ? palette.text_muted : palette.accent), 6.0f);

    ImFont *font = font_for(13.5f, FontFamily::Semibold);
    for (ModelKind kind : kModelKinds) {
        const std::size_t i = model_index(kind);
        const ImVec2 seg_min(inner_min.x + static_cast<float>(i) * segment, inner_min.y);
        const ImVec2 seg_max(seg_min.x + segment, inner_max.y);
        ImGui::SetCursorScreenPos(seg_min);
        ImGui::PushID(static_cast<int>(i));
        const ImGuiID segment_id = ImGui::GetID("segment");
        bool clicked = ImGui::InvisibleButton("segment", ImVec2(segment, seg_max.y - seg_min.y)) && !busy;
        if (!busy)
            clicked = focus_control(segment_id, seg_min, seg_max, 6.0f).activated || clicked;
        const bool hovered = ImGui::IsItemHovered() && !busy;
        const bool selected = kind == chosen;
        const float fade = animate_bool(ImGui::GetID("hover"), hovered && !selected, kHoverFade);
        if (fade > 0)
            painter->AddRectFilled(seg_min, seg_max, to_u32(faded(palette.surface, 0.7f * fade)), 6.0f);
        const TextLayout label = elided_text(model_info(kind).label, font,
                                             selected ? palette.on_accent : palette.text, segment - 8);
        paint_text(
            painter,
            ImVec2((seg_min.x + seg_max.x - label.size.x) / 2, (seg_min.y + seg_max.y - label.size.y) / 2),
            label);
        hand_cursor_when(hovered);
        if (clicked && !selected)
            asked.model = kind;
        ImGui::PopID();
    }
    continue_below(min.x, max.y);
    ImGui::PopID();
}

// "Skip silence and music", in "More options": the toolkit's check box, drawn as the footer's
// switch is. It applies from the next file on, so it waits while one is transcribed.
void silence_switch(const App &app, ActionsRequests &asked, const Palette &palette, bool busy) {
    ImFont *font = font_for(12.5f);
    ImGui::PushFont(font);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                        ImVec2(ImGui::GetStyle().FramePadding.x, (18.0f - font->FontSize) / 2));
    ImGui::PushStyleColor(ImGuiCol_Text, to_u32(palette.text_muted));
    ImGui::BeginDisabled(busy);
    bool on = app.settings.skip_silence;
    const ImGuiID switch_id = ImGui::GetID("Skip silence and music");
    bool changed = ImGui::Checkbox("Skip silence and music", &on);
    if (!busy && focus_control(switch_id, ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), 8.0f).activated) {
        on = !on; // Space or Enter flips it like a click
        changed = true;
    }
    ImGui::EndDisabled();
    const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
    ImGui::PopFont();
    hover_text(hovered, "Only speech is transcribed: silence and music are passed over, which is faster "
                        "and keeps made-up words out of the text. Turn it off to transcribe every second.");
    if (changed)
        asked.skip_silence = on;
}

// The row that opens and closes the section. It keeps its place when the section opens: the area
// sits at the bottom of the column and the section is drawn above the row, so the area grows
// upward and the list above shrinks. Nothing arrives under a pointer that has just clicked the
// row, least of all "Delete models".
void more_options_row(const App &app, ActionsRequests &asked, const Palette &palette) {
    ImFont *font = font_for(12.5f);
    constexpr std::string_view kText = "More options";
    const ImGuiID toggle_id = ImGui::GetID("more-options");
    bool clicked = ImGui::InvisibleButton("more-options", ImVec2(text_width(font, kText) + 18, 20));
    const bool hovered = ImGui::IsItemHovered();
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    clicked = focus_control(toggle_id, min, max, 4.0f).activated || clicked;
    const float mid = (min.y + max.y) / 2;
    const Color color = mix(palette.text_muted, palette.text,
                            animate_bool(ImGui::GetID("more-options-hover"), hovered, kHoverFade));
    ImDrawList *painter = ImGui::GetWindowDrawList();
    painter->AddText(font, font->FontSize, ImVec2(min.x + 16, mid - font->FontSize / 2), to_u32(color),
                     kText.data(), kText.data() + kText.size());
    draw_icon(painter, ImVec2(min.x + 5, mid), app.more_options_open ? Icon::ChevronDown : Icon::ChevronRight,
              color);
    hand_cursor_when(hovered);
    asked.toggle_more_options = clicked;
}

// "Open models folder" and "Delete models", which asks first (draw_model_deletion_question).
void more_options_section(const App &app, ActionsRequests &asked, const Palette &palette, bool busy) {
    // In the first frame of the section the area still has its old height, so the section stands
    // where the row was until the next frame puts it in place: it takes no click in that frame.
    struct SectionShown {
        int last_frame = -1;
    };
    int &last_frame = context_state<SectionShown>().last_frame;
    const int frame = ImGui::GetFrameCount();
    const bool in_place = last_frame == frame - 1;
    last_frame = frame;
    ImGui::BeginDisabled(!in_place);
    silence_switch(app, asked, palette, busy);
    if (link_button("Open models folder", palette.accent_text).clicked && in_place)
        asked.show_models_folder = true;
    if (app.models.folder_notice)
        wrapped_text(*app.models.folder_notice, font_for(12.5f), palette.warning,
                     std::max(1.0f, ImGui::GetContentRegionAvail().x));
    const std::uint64_t bytes = installed_models_bytes(app.models.present);
    if (bytes > 0 && !busy) {
        vertical_space(8.0f);
        const std::string label = "Delete models (" + megabytes_text(bytes) + ")";
        const Response del = link_button(label.c_str(), palette.accent_text);
        hover_text(del.hovered, "They download again the next time you transcribe.");
        if (del.clicked && in_place)
            asked.ask_model_deletion = true;
    }
    ImGui::EndDisabled();
}

void options_card_contents(const App &app, ActionsRequests &asked, const Palette &palette, float width,
                           bool busy) {
    section_heading("Language", palette.text_muted);
    language_picker(app, asked, palette, width, busy);
    vertical_space(6.0f);
    section_heading("Speech model", palette.text_muted);
    model_selector(app, asked, palette, width, busy);
    const ModelKind kind = model_kind_from_setting(app.settings.model);
    wrapped_text(model_option_text(kind, app.models.present[model_index(kind)]), font_for(12.5f),
                 palette.text_muted, width);
    if (app.more_options_open)
        more_options_section(app, asked, palette, busy);
    more_options_row(app, asked, palette);
}

// --- progress_card --------------------------------------------------------------------------

// Gives true when the card's button was clicked.
bool progress_card(const Palette &palette, std::string_view title, std::string_view detail,
                   std::optional<float> fraction, double time, const char *button_label) {
    const Card card = begin_card();
    const float width = card.content_width;
    ImDrawList *painter = ImGui::GetWindowDrawList();

    // Title, with the percentage at the right end.
    ImFont *title_font = font_for(14.5f, FontFamily::Semibold);
    ImFont *small = font_for(12.5f);
    std::string percent;
    float percent_width = 0;
    if (fraction) {
        percent = std::to_string(static_cast<int>(std::floor(std::clamp(*fraction, 0.0f, 1.0f) * 100))) + "%";
        percent_width = text_width(small, percent);
    }
    ImGui::Dummy(ImVec2(width, title_font->FontSize));
    const ImVec2 row = ImGui::GetItemRectMin();
    paint_text(painter, row,
               elided_text(title, title_font, palette.text, width - (fraction ? percent_width + 8 : 0)));
    if (fraction)
        painter->AddText(
            small, small->FontSize,
            ImVec2(row.x + width - percent_width, row.y + (title_font->FontSize - small->FontSize) / 2),
            to_u32(palette.accent_text), percent.c_str());

    ImGui::Dummy(ImVec2(width, 6));
    progress_bar(painter, Rect{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()}, fraction, time,
                 palette.accent, palette.control_fill);
    vertical_space(2.0f);

    // Detail, with the button at the right end.
    const float button_width = text_width(font_for(kButtonTextSize), button_label) + 24;
    const ImVec2 detail_row = ImGui::GetCursorScreenPos();
    paint_text(painter, ImVec2(detail_row.x, detail_row.y + (32 - small->FontSize) / 2),
               elided_text(detail, small, palette.text_muted, width - button_width - 8));
    ImGui::SetCursorScreenPos(ImVec2(detail_row.x + width - button_width, detail_row.y));
    const Response button = secondary_button(button_label, palette);
    hover_text(button.hovered, "The text so far is kept.");

    end_card(card, palette.surface, palette.accent);
    return button.clicked;
}

// --- idle controls --------------------------------------------------------------------------

// The big button: 44 high across the width. It senses clicks only while there is a waiting job.
bool start_button(const Palette &palette, const std::string &label, bool active) {
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    bool clicked = false, hovered = false;
    if (active) {
        const ImGuiID id = ImGui::GetID("start");
        clicked = ImGui::InvisibleButton("start", ImVec2(width, 44.0f));
        hovered = ImGui::IsItemHovered();
        clicked =
            focus_control(id, ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), 10.0f).activated || clicked;
    } else {
        ImGui::Dummy(ImVec2(width, 44.0f));
        hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
    }
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    ImDrawList *painter = ImGui::GetWindowDrawList();
    const float fade = animate_bool(ImGui::GetID("start-hover"), active && hovered, kHoverFade);
    const Color fill = active ? mix(palette.accent, palette.accent_text, fade) : palette.control_fill;
    painter->AddRectFilled(min, max, to_u32(fill), 10.0f);

    // The label wraps at the width less 24 and every line is centred.
    ImFont *font = font_for(15.5f, FontFamily::Semibold);
    note_text_for_fonts(label, font);
    const float wrap = std::max(width - 24, 1.0f);
    const ImVec2 size =
        font->CalcTextSizeA(font->FontSize, FLT_MAX, wrap, label.c_str(), label.c_str() + label.size());
    float y = (min.y + max.y - size.y) / 2;
    const Color color = active ? palette.on_accent : palette.text_muted;
    for (const char *line = label.c_str(); line < label.c_str() + label.size();) {
        const char *end_of_text = label.c_str() + label.size();
        const char *line_end = font->CalcWordWrapPositionA(1.0f, line, end_of_text, wrap);
        if (line_end == line)
            line_end = line + 1;
        const float w = text_width(font, std::string_view(line, static_cast<std::size_t>(line_end - line)));
        painter->AddText(font, font->FontSize, ImVec2((min.x + max.x - w) / 2, y), to_u32(color), line,
                         line_end);
        y += font->FontSize;
        line = line_end;
        while (line < end_of_text && *line == ' ')
            ++line;
    }
    hand_cursor_when(active && hovered);
    hover_text(hovered, "Ctrl+Enter");
    return clicked && active;
}

void idle_controls(const App &app, ActionsRequests &asked, const Palette &palette) {
    if (app.model_download.download_error) {
        ImGui::Dummy(ImVec2(18, 18));
        const ImVec2 box = ImGui::GetItemRectMin();
        draw_icon(ImGui::GetWindowDrawList(), ImVec2(box.x + 9, box.y + 9), Icon::Alert, palette.danger);
        ImGui::SameLine();
        wrapped_text(*app.model_download.download_error, font_for(12.5f), palette.danger,
                     std::max(1.0f, ImGui::GetContentRegionAvail().x));
        vertical_space(8.0f);
    }
    const bool active = count_waiting(app.files.jobs) > 0;
    asked.start = start_button(palette, start_button_label(app), active);
}

// --- draw_actions ---------------------------------------------------------------------------

void draw_actions(const App &app, ActionsRequests &asked, const Palette &palette) {
    const bool busy = is_busy(app);
    const Card card = begin_card();
    options_card_contents(app, asked, palette, card.content_width, busy);
    end_card(card, palette.surface, palette.border);
    vertical_space(12.0f);

    const double time = ImGui::GetTime();
    if (app.model_download.download) {
        const DownloadProgress &progress = *app.model_download.download->progress;
        const std::uint64_t downloaded = progress.downloaded.load(std::memory_order_relaxed);
        const std::uint64_t total = progress.total.load(std::memory_order_relaxed);
        if (progress_card(palette, download_title(app.model_download.download_kind),
                          download_detail(app.model_download.download_kind, downloaded, total),
                          download_fraction(downloaded, total), time, "Stop download"))
            asked.stop = true;
        return;
    }
    if (app.batch.current_job) {
        if (const Job *job = find_job(app, *app.batch.current_job)) {
            if (progress_card(palette, transcription_title(app.files.jobs),
                              time_left_text(*job, std::chrono::steady_clock::now()),
                              progress_fraction(*job->progress), time, "Stop"))
                asked.stop = true;
            return;
        }
    }
    idle_controls(app, asked, palette);
}

} // namespace

ActionsRequests draw_actions_panel(const App &app, const Palette &palette) {
    ActionsRequests asked;
    draw_actions(app, asked, palette);
    return asked;
}

DeletionAnswer draw_model_deletion_question(const App &app, const Palette &palette) {
    // The models may have changed meanwhile (a download ended, a model would not load): the
    // question names what is there now, and goes when nothing is left or work has started.
    const std::uint64_t bytes = installed_models_bytes(app.models.present);
    return draw_question("delete-models", delete_models_question(app.models.present, bytes), "Delete",
                         bytes == 0 || is_busy(app), palette);
}

} // namespace parlowen
