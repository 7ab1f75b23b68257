// The central panel: one card with the selected file's transcript, or a friendly empty state.
//
// Index:
//   status look   - the pill's label and colours per status
//   text helpers  - wrapped lines centred on a point
//   empty states  - the sound wave turning into a page, heading and body; the error state
//   search field  - box, icon, hint, keys and the counter
//   header        - name, status pill, meta line, search field
//   sound strip   - play or pause, the position, the track, the speed
//   toolbar       - copy, save, the saved-file notice or the save error
//   draw_transcript_panel

#include "app/panel_draw.h"
#include "app/panels.h"
#include "app/playback.h"
#include "app/side_panel_logic.h"
#include "app/transcript_actions.h"
#include "app/transcript_view.h"
#include "theme/animator.h"
#include "theme/focus.h"
#include "theme/frames.h"
#include "theme/widgets.h"
#include "util/platform_text.h"
#include "util/text_format.h"
#include "util/unicode.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

namespace parlowen {

namespace {

constexpr float kCardPadX = 20.0f;
constexpr float kCardPadY = 16.0f;
constexpr float kHeaderHeight = 44.0f;
constexpr float kSearchWidth = 220.0f;
constexpr float kSearchHeight = 32.0f;
constexpr float kSoundRow = 28.0f;    // the sound strip: play, position, track, speed
constexpr float kToolbarRoom = 84.0f; // below the scrolling area: separator, sound strip, buttons
constexpr float kSpeedTextSize = 12.5f;
constexpr const char *kDot = "  \u00B7  ";

// --- status look ----------------------------------------------------------------------------

struct StatusLabel {
    const char *label;
    Color text, fill;
};

StatusLabel status_label(JobStatus::Kind kind, const Palette &p) {
    switch (kind) {
    case JobStatus::Kind::Waiting: return {"Waiting", p.text_muted, p.control_fill};
    case JobStatus::Kind::Transcribing: return {"Transcribing", p.accent_text, p.accent_soft};
    case JobStatus::Kind::Done: return {"Done", p.success, p.success_soft};
    case JobStatus::Kind::StoppedEarly: return {"Stopped early", p.warning, p.warning_soft};
    case JobStatus::Kind::Failed: return {"Failed", p.danger, p.danger_soft};
    }
    return {"Waiting", p.text_muted, p.control_fill};
}

// --- text helpers ---------------------------------------------------------------------------

// Paints `text` wrapped at `max_width`, each line centred on x = `center_x`, the first line's top
// at `top`.
void paint_centered_lines(ImDrawList *painter, float center_x, float top, std::string_view text, ImFont *font,
                          Color color, float max_width) {
    note_text_for_fonts(text, font);
    std::vector<RowSpan> rows;
    wrap_rows(font, text, std::max(max_width, 1.0f), rows);
    float y = top;
    for (const RowSpan &row : rows) {
        const std::string_view line = text.substr(row.begin, row.end - row.begin);
        const float w = text_width(font, line);
        painter->AddText(font, font->FontSize, ImVec2(std::round(center_x - w / 2), y), to_u32(color),
                         line.data(), line.data() + line.size());
        y += font->FontSize;
    }
}

// --- empty states ---------------------------------------------------------------------------

struct EmptyText {
    const char *heading;
    std::string_view body;
};

const EmptyText kNoFile{"Your transcript appears here", platform_text(PlatformText::NoFileBody)};
constexpr EmptyText kWaiting{"Ready to transcribe",
                             "Press Transcribe to start. The text appears here as it is "
                             "heard, and you can stop at any point and keep it."};
constexpr EmptyText kListening{
    "Listening", "The first lines appear here once the first stretch of speech has been heard."};
constexpr EmptyText kNoSpeech{"No speech found", "Nothing in this file sounded like speech. If it does have "
                                                 "speech, try choosing its language."};

// The picture of sound turning into text: a wave of bars, an arrow, a page with lines.
void paint_wave_to_page(ImDrawList *painter, ImVec2 c, const Palette &p) {
    auto at = [c](float x, float y) { return ImVec2(c.x + x, c.y + y); };
    constexpr float kHeights[9] = {10, 22, 34, 46, 30, 18, 38, 24, 12};
    for (int i = 0; i < 9; ++i) {
        const float x0 = -92.0f + 9.0f * static_cast<float>(i);
        const float h = kHeights[i] / 2;
        painter->AddRectFilled(at(x0, -h), at(x0 + 5, h),
                               to_u32(faded(p.accent, 0.35f + 0.65f * static_cast<float>(i) / 8.0f)), 3.0f);
    }
    painter->AddLine(at(-3, 0), at(15, 0), to_u32(p.text_muted), 2.0f);
    const ImVec2 head[3] = {at(10, -5), at(15, 0), at(10, 5)};
    painter->AddPolyline(head, 3, to_u32(p.text_muted), 0, 2.0f);
    painter->AddRectFilled(at(27, -34), at(91, 34), to_u32(p.surface), 8.0f);
    painter->AddRect(at(27, -34), at(91, 34), to_u32(p.border), 8.0f, 0, 1.5f);
    constexpr float kLengths[4] = {44, 36, 44, 26};
    constexpr float kCentres[4] = {-18, -6, 6, 18};
    for (int i = 0; i < 4; ++i)
        painter->AddRectFilled(at(37, kCentres[i] - 2.5f), at(37 + kLengths[i], kCentres[i] + 2.5f),
                               to_u32(i == 0 ? p.accent : p.control_fill), 3.0f);
}

// An empty state around the middle of `space` (screen rectangle).
void empty_state(const Rect &space, const EmptyText &text, const Palette &p) {
    ImDrawList *painter = ImGui::GetWindowDrawList();
    const ImVec2 c(std::round((space.min.x + space.max.x) / 2),
                   std::round((space.min.y + space.max.y) / 2 - 40));
    paint_wave_to_page(painter, c, p);
    centered_text(painter, ImVec2(c.x, c.y + 66), text.heading, font_for(16.0f, FontFamily::Semibold),
                  p.text);
    paint_centered_lines(painter, c.x, c.y + 84, text.body, font_for(14.5f), p.text_muted,
                         std::min(380.0f, space.max.x - space.min.x));
}

void error_state(const Rect &space, const std::string &message, const Palette &p) {
    ImDrawList *painter = ImGui::GetWindowDrawList();
    const ImVec2 c(std::round((space.min.x + space.max.x) / 2),
                   std::round((space.min.y + space.max.y) / 2 - 30));
    painter->AddCircleFilled(c, 28.0f, to_u32(p.danger_soft), 48);
    draw_icon(painter, c, Icon::Alert, p.danger);
    centered_text(painter, ImVec2(c.x, c.y + 54), "This file couldn't be transcribed",
                  font_for(16.0f, FontFamily::Semibold), p.text);
    paint_centered_lines(painter, c.x, c.y + 74, message, font_for(14.5f), p.text_muted,
                         std::min(400.0f, space.max.x - space.min.x));
}

// --- search field ---------------------------------------------------------------------------

// While the field has the keyboard Dear ImGui edits its own copy of the text, so Escape empties
// that copy; outside the field search_query is emptied directly.
int clear_field_text(ImGuiInputTextCallbackData *data) {
    if (*static_cast<bool *>(data->UserData) && data->BufTextLen > 0)
        data->DeleteChars(0, data->BufTextLen);
    return 0;
}

// The previous and next buttons at the right end under the search box, `top_right` their row's
// top-right corner: they step through the matches as Shift+Enter and Enter do.
void step_buttons(App &app, const Palette &p, ImVec2 top_right) {
    constexpr float kSide = 18.0f;
    struct StepButton {
        const char *id;
        const char *hover;
        bool backwards;
    };
    constexpr StepButton kButtons[] = {{"previous-match", "Previous match (Shift+Enter)", true},
                                       {"next-match", "Next match (Enter)", false}};
    ImDrawList *painter = ImGui::GetWindowDrawList();
    const std::size_t count = shown_matches(app).size();
    for (int i = 0; i < 2; ++i) {
        const StepButton &b = kButtons[i];
        const ImVec2 min(top_right.x - static_cast<float>(2 - i) * (kSide + 2), top_right.y);
        const ImVec2 max(min.x + kSide, min.y + kSide);
        ImGui::SetCursorScreenPos(min);
        const ImGuiID id = ImGui::GetID(b.id);
        bool clicked = ImGui::InvisibleButton(b.id, ImVec2(kSide, kSide));
        const bool hovered = ImGui::IsItemHovered();
        clicked = focus_control(id, min, max, 4.0f).activated || clicked;
        const float fade = animate_bool(id, hovered, kHoverFade);
        if (fade > 0)
            painter->AddRectFilled(min, max, to_u32(faded(p.control_fill, fade)), 4.0f);
        // A chevron pointing up for the previous match, down for the next.
        const ImVec2 c((min.x + max.x) / 2, (min.y + max.y) / 2);
        const float d = b.backwards ? -1.0f : 1.0f;
        const ImVec2 chevron[3] = {{c.x - 4, c.y - 2 * d}, {c.x, c.y + 2 * d}, {c.x + 4, c.y - 2 * d}};
        painter->AddPolyline(chevron, 3, to_u32(hovered ? p.text : p.text_muted), ImDrawFlags_None, 1.6f);
        hand_cursor_when(hovered);
        hover_text(hovered, b.hover);
        if (clicked)
            apply_search_keys(app.transcript_view, SearchKeys{false, 1, b.backwards, false}, count);
    }
}

// The field with its box at `box_min` (screen), and the counter under it. `was_active`: the field
// had the keyboard at the end of the last frame.
void search_field(App &app, const Palette &p, const FrameInput &input, ImVec2 box_min, bool was_active) {
    TranscriptView &view = app.transcript_view;
    ImDrawList *painter = ImGui::GetWindowDrawList();
    const ImVec2 box_max(box_min.x + kSearchWidth, box_min.y + kSearchHeight);
    painter->AddRectFilled(box_min, box_max, to_u32(p.surface), 8.0f);
    draw_icon(painter, ImVec2(box_min.x + 16, box_min.y + kSearchHeight / 2), Icon::Search, p.text_muted);

    // Enter and Escape count while the field has the keyboard, and in the frame in which that
    // key took it away.
    const KeyPresses keys = was_active ? input.keys : KeyPresses{};
    bool clear = keys.escape > 0;
    ImFont *font = font_for(kBodyTextSize);
    ImGui::PushFont(font);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                        ImVec2(0, std::max(0.0f, (kSearchHeight - font->FontSize) / 2)));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    const ImU32 none = IM_COL32(0, 0, 0, 0);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, none);
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, none);
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, none);
    ImGui::PushStyleColor(ImGuiCol_Text, to_u32(p.text));
    ImGui::PushStyleColor(ImGuiCol_TextDisabled, to_u32(p.text_muted)); // the hint
    ImGui::SetCursorScreenPos(ImVec2(box_min.x + 30, box_min.y));
    ImGui::SetNextItemWidth(kSearchWidth - 30 - 8);
    // In the keyboard's order the whole box is the field; arriving there by Tab, or Space or Enter
    // on it, gives it the keyboard.
    const ImGuiID field_id = ImGui::GetID("##transcript-search");
    const FocusState focus = focus_control(field_id, box_min, box_max, 8.0f);
    if (pressed(input, Shortcut::Find) || focus.arrived || focus.activated) {
        ImGui::SetKeyboardFocusHere();
        request_frame_within(std::chrono::milliseconds(0));
    }
    note_text_for_fonts(view.search_query, font);
    const bool edited =
        ImGui::InputTextWithHint("##transcript-search", "Search", &view.search_query,
                                 ImGuiInputTextFlags_CallbackAlways, clear_field_text, &clear);
    const bool active = ImGui::IsItemActive();
    if (active)
        take_focus(field_id); // given the keyboard by Ctrl+F or a click: Tab goes on from here
    ImGui::PopStyleColor(5);
    ImGui::PopStyleVar(2);
    ImGui::PopFont();
    painter->AddRect(box_min, box_max, to_u32(active ? p.accent : p.border), 8.0f, 0, 1.0f);

    const std::size_t count = shown_matches(app).size(); // for the query as this frame left it
    // Down and Up step through the matches as Enter and Shift+Enter do.
    const bool backwards = keys.enter > 0 ? keys.enter_shift : keys.up > 0 && keys.down == 0;
    apply_search_keys(view, SearchKeys{edited, keys.enter + keys.up + keys.down, backwards, keys.escape > 0},
                      count);
    // A single-line field lets go of the keyboard on Enter and on Escape; the search keeps it.
    const bool kept = (keys.enter > 0 || keys.escape > 0) && !active;
    if (kept) {
        ImGui::SetKeyboardFocusHere(-1);
        request_frame_within(std::chrono::milliseconds(0));
    }
    view.search_field_active = active || kept;

    const std::string counter =
        search_counter_text(view.search_query, view.search_match, shown_matches(app).size());
    const bool stepping = !shown_matches(app).empty();
    if (!counter.empty())
        paint_text(painter, ImVec2(box_min.x, box_max.y + 3),
                   elided_text(counter, font_for(12.5f), p.text_muted, kSearchWidth - (stepping ? 44 : 0)));
    if (stepping)
        step_buttons(app, p, ImVec2(box_max.x, box_max.y + 2));
}

// --- header ---------------------------------------------------------------------------------

std::string meta_line(const App &app, const Job &job) {
    std::string out;
    auto add = [&out](const std::string &piece) {
        if (!out.empty())
            out += kDot;
        out += piece;
    };
    if (job.duration)
        add(duration_text(*job.duration));
    if (job.language_code)
        add(language_name(app.languages, *job.language_code) + (job.language_auto ? ", detected" : ""));
    if (!job.paragraphs.empty())
        add(count_text(word_count(job)) + " words");
    return out;
}

void header(App &app, const Job &job, const Palette &p, const FrameInput &input, ImVec2 top_left, float width,
            bool field_was_active) {
    ImDrawList *painter = ImGui::GetWindowDrawList();
    const bool has_text = !job.paragraphs.empty();
    const float block = std::max(width - (has_text ? 232.0f : 12.0f), 1.0f);

    constexpr float kPillHeight = 24.0f;
    // The name leaves room for the pill as wide as its label needs, and keeps at least half the
    // block however long the label is.
    const StatusLabel status = status_label(job.status.kind, p);
    const float pill_width = text_width(font_for(12.0f, FontFamily::Semibold), status.label) + 20;
    const TextLayout name = elided_text(job.name, font_for(16.0f, FontFamily::Semibold), p.text,
                                        std::max(block - pill_width - 4, block / 2));
    paint_text(painter, ImVec2(top_left.x, top_left.y + std::round((kPillHeight - name.size.y) / 2)), name);

    const float pill_x = top_left.x + name.size.x + 4;
    const TextLayout label = elided_text(status.label, font_for(12.0f, FontFamily::Semibold), status.text,
                                         block - (name.size.x + 4) - 20);
    const ImVec2 pill_min(pill_x, top_left.y), pill_max(pill_x + label.size.x + 20, top_left.y + kPillHeight);
    painter->AddRectFilled(pill_min, pill_max, to_u32(status.fill), 12.0f);
    paint_text(painter, ImVec2(pill_min.x + 10, std::round(pill_min.y + (kPillHeight - label.size.y) / 2)),
               label);

    const std::string meta = meta_line(app, job);
    if (!meta.empty())
        paint_text(painter, ImVec2(top_left.x, top_left.y + 26),
                   elided_text(meta, font_for(12.5f), p.text_muted, block));

    if (has_text)
        search_field(app, p, input, ImVec2(top_left.x + width - kSearchWidth, top_left.y), field_was_active);
}

// --- sound strip ----------------------------------------------------------------------------

std::string speed_label(float speed) {
    char text[16];
    std::snprintf(text, sizeof text, "%g\u00D7", static_cast<double>(speed));
    return text;
}

// The shown file's sound in one row of `width` from `top_left`: the play or pause button, where it
// is of how long, a track to click a place on, and the speed at the right end.
void sound_strip(const PlaybackShown &sound, const Job &job, TranscriptRequests &asked, const Palette &p,
                 ImVec2 top_left, float width) {
    ImDrawList *painter = ImGui::GetWindowDrawList();
    ImFont *small = font_for(12.5f);
    const float middle = top_left.y + kSoundRow / 2;
    const bool can_play = !job.missing && !sound.unplayable;
    ImGui::SetCursorScreenPos(top_left);
    ImGui::BeginDisabled(!can_play);
    const Response play = icon_button("play-pause", sound.playing ? Icon::Pause : Icon::Play, p);
    ImGui::EndDisabled();
    const char *play_hover = job.missing        ? "The recording is missing, so it can't be played"
                             : sound.unplayable ? "This recording's sound can't be played"
                             : sound.playing    ? "Pause (Ctrl+K)"
                                             : "Play (Ctrl+K). Ctrl+J and Ctrl+L go back and on by 5 seconds";
    hover_text(ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled), play_hover);
    asked.toggle_playback = play.clicked && can_play;
    const float x = top_left.x + 28 + 8;
    if (sound.unplayable) {
        paint_text(painter, ImVec2(x, std::round(middle - small->FontSize / 2)),
                   elided_text("This file can't be played", small, p.danger, width - (x - top_left.x)));
        return;
    }
    const std::string position = clock_text(sound.position_ms) + " / " +
                                 (sound.duration_ms ? clock_text(*sound.duration_ms) : std::string("\u2013"));
    const TextLayout position_text = elided_text(position, small, p.text_muted, FLT_MAX);
    paint_text(painter, ImVec2(x, std::round(middle - position_text.size.y / 2)), position_text);

    // The speed at the right end, as a link that goes on to the next speed.
    const std::string label = speed_label(sound.speed);
    ImFont *speed_font = font_for(kSpeedTextSize);
    const float speed_width = text_width(speed_font, label);
    const float right = top_left.x + width;
    ImGui::SetCursorScreenPos(ImVec2(right - speed_width, std::round(middle - speed_font->FontSize / 2)));
    const Response next = link_button((label + "##speed").c_str(), p.accent_text);
    hover_text(next.hovered, "Playing speed: a click goes on to the next. The voices keep their pitch.");
    asked.next_speed = next.clicked;

    // The track between: what lies behind the position in the accent, a knob at it; a click or a
    // drag takes the sound there.
    const float track_left = x + position_text.size.x + 14, track_right = right - speed_width - 14;
    if (track_right - track_left < 40 || !sound.duration_ms || *sound.duration_ms <= 0)
        return;
    const float fraction = std::clamp(
        static_cast<float>(sound.position_ms) / static_cast<float>(*sound.duration_ms), 0.0f, 1.0f);
    ImGui::SetCursorScreenPos(ImVec2(track_left, top_left.y));
    ImGui::InvisibleButton("sound-track", ImVec2(track_right - track_left, kSoundRow));
    const bool hovered = ImGui::IsItemHovered() && can_play;
    const ImGuiIO &io = ImGui::GetIO();
    if (ImGui::IsItemActive() && can_play && (ImGui::IsItemActivated() || io.MouseDelta.x != 0)) {
        const float at = std::clamp((io.MousePos.x - track_left) / (track_right - track_left), 0.0f, 1.0f);
        asked.seek_ms = static_cast<std::int64_t>(std::llround(at * static_cast<double>(*sound.duration_ms)));
    }
    hand_cursor_when(hovered);
    const float knob_x = std::round(track_left + fraction * (track_right - track_left));
    painter->AddRectFilled(ImVec2(track_left, middle - 2), ImVec2(track_right, middle + 2),
                           to_u32(p.control_fill), 2.0f);
    if (knob_x > track_left)
        painter->AddRectFilled(ImVec2(track_left, middle - 2), ImVec2(knob_x, middle + 2), to_u32(p.accent),
                               2.0f);
    if (sound.loaded || hovered)
        painter->AddCircleFilled(ImVec2(knob_x, middle), hovered ? 6.0f : 5.0f, to_u32(p.accent), 16);
}

// --- toolbar --------------------------------------------------------------------------------

// Text at 12.5 vertically centred in the toolbar row, as one item, with its hover text.
void toolbar_text(ImVec2 pos, float row_height, const TextLayout &text, const std::string &hover) {
    ImGui::SetCursorScreenPos(ImVec2(pos.x, pos.y));
    ImGui::Dummy(ImVec2(text.size.x, row_height));
    paint_text(ImGui::GetWindowDrawList(), ImVec2(pos.x, std::round(pos.y + (row_height - text.size.y) / 2)),
               text);
    if (!hover.empty())
        hover_text(ImGui::IsItemHovered(), hover.c_str());
}

void toolbar(const App &app, TranscriptRequests &asked, const Palette &p, ImVec2 top_left, float width) {
    constexpr float kRow = 32.0f;
    ImFont *small = font_for(12.5f);
    ImGui::SetCursorScreenPos(top_left);
    const Response copy = tool_button("Copy all", Icon::Copy, p);
    hover_text(copy.hovered, "Copies the text without times (Ctrl+Shift+C)");
    asked.copy = copy.clicked;

    ImGui::SameLine(0, 12);
    const ImVec2 label_pos = ImGui::GetCursorScreenPos();
    toolbar_text(label_pos, kRow, elided_text("Save as", small, p.text_muted, FLT_MAX), {});

    struct SaveButton {
        const char *label;
        const char *hover;
        ExportFormat format;
    };
    constexpr SaveButton kButtons[] = {
        {"Text", "Paragraphs with times (Ctrl+S)", ExportFormat::Txt},
        {"SRT", "Subtitles for video players and editors", ExportFormat::Srt},
        {"VTT", "Subtitles for web video", ExportFormat::Vtt},
    };
    for (const SaveButton &b : kButtons) {
        ImGui::SameLine();
        const Response r = secondary_button(b.label, p);
        hover_text(r.hovered, b.hover);
        if (r.clicked)
            asked.save = b.format;
    }
    const float buttons_end = ImGui::GetItemRectMax().x + 12;
    const float right = top_left.x + width;

    // At the right end, from right to left: "Show in folder" and the note, or the error. Where
    // the row is too narrow for the two side by side, the note stands above the link, both
    // right-aligned, the note cut with "…" if need be: a save always shows that it was done.
    const TranscriptView &view = app.transcript_view;
    if (view.saved_file) {
        // A file that went to Documents for a reason the user would not guess says so.
        const std::string path =
            view.saved_file->string() + (view.saved_note.empty() ? "" : "\n" + view.saved_note);
        std::string extension = view.saved_file->extension().string();
        if (!extension.empty())
            extension.erase(0, 1);
        // After "Show in folder" found no file manager, the note says so instead.
        const bool unshown = view.unshown_file == view.saved_file;
        const std::string note_text = unshown ? no_file_manager_text(view.saved_file->parent_path())
                                              : "Saved as " + ascii_uppercase(extension) +
                                                    (view.saved_note.empty() ? "" : " in Documents");
        const Color note_colour = unshown ? p.warning : p.success;
        const std::string note_hover = unshown ? note_text + "\n" + path : path;
        const float room = std::max(right - buttons_end, 1.0f);
        const float link_w = text_width(small, "Show in folder"); // fits the narrowest window
        const TextLayout note_line = elided_text(note_text, small, note_colour, FLT_MAX);
        const bool side_by_side = link_w + 12 + note_line.size.x <= room;
        float link_y = top_left.y + std::round((kRow - small->FontSize) / 2);
        if (side_by_side) {
            toolbar_text(ImVec2(right - link_w - 12 - note_line.size.x, top_left.y), kRow, note_line,
                         note_hover);
        } else {
            const TextLayout note = elided_text(note_text, small, note_colour, room);
            const float line = small->FontSize;
            const float top = top_left.y + std::round((kRow - 2 * line - 2) / 2);
            toolbar_text(ImVec2(right - note.size.x, top), line, note, note_hover);
            link_y = top + line + 2;
        }
        ImGui::SetCursorScreenPos(ImVec2(right - link_w, link_y));
        const Response link = link_button("Show in folder", p.accent_text);
        hover_text(link.hovered, path.c_str());
        asked.show_saved_file = link.clicked;
    } else if (view.save_error) {
        const TextLayout error =
            elided_text(*view.save_error, small, p.danger, std::max(right - buttons_end, 1.0f));
        toolbar_text(ImVec2(right - error.size.x, top_left.y), kRow, error, *view.save_error);
    }
}

} // namespace

// --- draw_transcript_panel ------------------------------------------------------------------

TranscriptRequests draw_transcript_panel(App &app, const Palette &palette, const FrameInput &input) {
    TranscriptRequests asked;
    // Set again below when the search field is drawn; a field that is not drawn has no keyboard.
    const bool field_was_active = app.transcript_view.search_field_active;
    app.transcript_view.search_field_active = false;
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImVec2 avail(std::max(ImGui::GetContentRegionAvail().x, 1.0f),
                       std::max(ImGui::GetContentRegionAvail().y, 1.0f));
    paint_card(ImGui::GetWindowDrawList(), origin, ImVec2(origin.x + avail.x, origin.y + avail.y),
               palette.surface, palette.border, 1.0f);

    // The card's content, exactly the space inside its margins.
    ImGui::SetCursorScreenPos(ImVec2(origin.x + kCardPadX, origin.y + kCardPadY));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    const ImVec2 inner(std::max(avail.x - 2 * kCardPadX, 1.0f), std::max(avail.y - 2 * kCardPadY, 1.0f));
    const bool open = ImGui::BeginChild("card", inner, false,
                                        ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar |
                                            ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleVar();
    if (!open) {
        ImGui::EndChild();
        return {};
    }
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const Rect all{top, ImVec2(top.x + inner.x, top.y + inner.y)};
    const Job *job = app.files.shown();
    if (!job) {
        empty_state(all, kNoFile, palette);
        ImGui::EndChild();
        return {};
    }

    header(app, *job, palette, input, top, inner.x, field_was_active);
    ImGui::SetCursorScreenPos(ImVec2(top.x, top.y + kHeaderHeight + 10));
    separator(palette.border);
    const float rest_top = top.y + kHeaderHeight + 10 + 1 + 4;
    const Rect rest{ImVec2(top.x, rest_top), all.max};

    const bool has_text = !job->paragraphs.empty();
    // Kept text still on its way from the library (a frame or two) is not an empty transcript; a
    // waiting job has no text, but should it have some, it is shown.
    if (!has_text && !job->unread_text_end_ms) {
        switch (job->status.kind) {
        case JobStatus::Kind::Waiting: empty_state(rest, kWaiting, palette); break;
        case JobStatus::Kind::Transcribing: empty_state(rest, kListening, palette); break;
        case JobStatus::Kind::Done:
        case JobStatus::Kind::StoppedEarly: empty_state(rest, kNoSpeech, palette); break;
        case JobStatus::Kind::Failed: error_state(rest, job->status.message, palette); break;
        }
    }
    if (has_text) {
        const PlaybackShown sound = playback_of(app, *job); // one look at the player for the frame
        const float area_height = std::max(rest.max.y - rest_top - kToolbarRoom, 1.0f);
        ImGui::SetCursorScreenPos(rest.min);
        draw_transcript_view(app, *job, shown_matches(app), palette, ImVec2(inner.x, area_height),
                             heard_paragraph(sound, *job), asked);
        ImGui::SetCursorScreenPos(ImVec2(top.x, rest_top + area_height));
        separator(palette.border);
        sound_strip(sound, *job, asked, palette, ImVec2(top.x, rest_top + area_height + 1 + 8), inner.x);
        toolbar(app, asked, palette, ImVec2(top.x, rest_top + area_height + 1 + 8 + kSoundRow + 6), inner.x);
    }
    ImGui::EndChild();
    return asked;
}

} // namespace parlowen
