// The files card of the side panel: the heading with "Add files", then the drop zone while the
// list is empty, else the scrolling file list, the intake notice and the row actions.
//
// Index:
//   drop zone  - dashed outline, disc with the plus, three lines; a click opens the file dialog
//   file rows  - badge, name, status line or progress, row buttons
//   files_card - the card frame and its contents

#include "app/intake.h"
#include "app/panel_draw.h"
#include "app/panels.h"
#include "app/side_panel_logic.h"
#include "theme/animator.h"
#include "theme/focus.h"
#include "theme/frames.h"
#include "theme/widgets.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

namespace parlowen {

namespace {

constexpr float kRowHeight = 52.0f;

// --- drop zone ------------------------------------------------------------------------------

// The outline of a rounded rectangle as one closed path: nine points on each quarter circle,
// corners from the top right clockwise, the first point repeated at the end.
std::vector<ImVec2> rounded_outline(ImVec2 min, ImVec2 max, float r) {
    const ImVec2 centres[4] = {
        {max.x - r, min.y + r}, {max.x - r, max.y - r}, {min.x + r, max.y - r}, {min.x + r, min.y + r}};
    std::vector<ImVec2> path;
    path.reserve(37);
    for (int corner = 0; corner < 4; ++corner) {
        const double start = (corner - 1) * std::numbers::pi / 2; // -90, 0, 90, 180 degrees
        for (int i = 0; i <= 8; ++i) {
            const double a = start + i * (std::numbers::pi / 2) / 8;
            path.emplace_back(centres[corner].x + r * static_cast<float>(std::cos(a)),
                              centres[corner].y + r * static_cast<float>(std::sin(a)));
        }
    }
    path.push_back(path.front());
    return path;
}

// Dashes 6 long with gaps 4 long along the path; the pattern runs on across its corners.
void paint_dashed(ImDrawList *painter, const std::vector<ImVec2> &path, Color color, float width) {
    constexpr float kDash = 6.0f, kGap = 4.0f;
    bool in_dash = true;
    float left = kDash; // of the current dash or gap
    for (std::size_t i = 1; i < path.size(); ++i) {
        const ImVec2 a = path[i - 1], b = path[i];
        const float length = std::hypot(b.x - a.x, b.y - a.y);
        if (length <= 0)
            continue;
        const ImVec2 dir((b.x - a.x) / length, (b.y - a.y) / length);
        for (float pos = 0; pos < length;) {
            const float step = std::min(left, length - pos);
            if (in_dash)
                painter->AddLine(ImVec2(a.x + dir.x * pos, a.y + dir.y * pos),
                                 ImVec2(a.x + dir.x * (pos + step), a.y + dir.y * (pos + step)),
                                 to_u32(color), width);
            pos += step;
            left -= step;
            if (left <= 0) {
                in_dash = !in_dash;
                left = in_dash ? kDash : kGap;
            }
        }
    }
}

void drop_zone(const App &app, FilesRequests &asked, const Palette &palette, float width, float room) {
    const float height = std::max(room - 4.0f, 120.0f);
    const ImGuiID zone_id = ImGui::GetID("drop-zone");
    bool clicked = ImGui::InvisibleButton("drop-zone", ImVec2(width, height));
    const bool hovered = ImGui::IsItemHovered();
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    clicked = focus_control(zone_id, min, max, 12.0f).activated || clicked; // a button to the keyboard
    const bool dragging = app.files_dragged_over;
    const bool hot = hovered || dragging;
    const float fade = animate_bool(ImGui::GetID("drop-zone-hot"), hot, kHoverFade);
    ImDrawList *painter = ImGui::GetWindowDrawList();
    if (fade > 0)
        painter->AddRectFilled(min, max, to_u32(faded(palette.accent_soft, fade)), 12.0f);
    paint_dashed(painter, rounded_outline(min, max, 12.0f), mix(palette.border, palette.accent, fade), 1.4f);

    const float cx = (min.x + max.x) / 2, cy = (min.y + max.y) / 2;
    painter->AddRectFilled(ImVec2(cx - 22, cy - 56), ImVec2(cx + 22, cy - 12),
                           to_u32(mix(palette.accent_soft, palette.surface, fade)), 22.0f);
    draw_icon(painter, ImVec2(cx, cy - 34), Icon::Plus, palette.accent_text);
    centered_text(painter, ImVec2(cx, cy + 6), dragging ? "Drop to add" : "Drop recordings or videos here",
                  font_for(14.5f, FontFamily::Semibold), palette.text);
    centered_text(painter, ImVec2(cx, cy + 28), "or click to choose files", font_for(12.5f),
                  palette.accent_text);
    centered_text(painter, ImVec2(cx, cy + 52), "MP3, M4A, WAV, MP4, MOV, MKV and more", font_for(12.5f),
                  palette.text_muted);

    hand_cursor_when(hovered);
    asked.choose_files = clicked;
}

// --- file rows ------------------------------------------------------------------------------

struct StatusLook {
    Color badge, icon, text;
};

StatusLook status_look(JobStatus::Kind kind, const Palette &p) {
    switch (kind) {
    case JobStatus::Kind::Waiting: return {p.control_fill, p.text_muted, p.text_muted};
    case JobStatus::Kind::Transcribing: return {p.accent_soft, p.accent_text, p.accent_text};
    case JobStatus::Kind::Done: return {p.success_soft, p.success, p.text_muted};
    case JobStatus::Kind::StoppedEarly: return {p.warning_soft, p.warning, p.warning};
    case JobStatus::Kind::Failed: return {p.danger_soft, p.danger, p.danger};
    }
    return {p.control_fill, p.text_muted, p.text_muted};
}

// A row's buttons show under the pointer, and while the keyboard is on the row or one of them;
// never on the row being transcribed.
bool row_buttons_allowed(const App &app, const Job &job) {
    return job.status.kind != JobStatus::Kind::Transcribing && app.batch.current_job != job.id;
}

bool keyboard_in_row() { // inside the row's id scope
    return keyboard_focus_on(ImGui::GetID("row")) || keyboard_focus_on(ImGui::GetID("again")) ||
           keyboard_focus_on(ImGui::GetID("remove"));
}

// Over the row or one of its buttons. While a row button is held the list still counts as
// hovered, so the button is there when the click is released.
bool pointer_over_row(ImVec2 min, ImVec2 max) {
    return ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
           ImGui::IsMouseHoveringRect(min, max);
}

void push_row_id(const Job &job) {
    ImGui::PushID(static_cast<int>(job.id));
    ImGui::PushID(static_cast<int>(job.id >> 32));
}

// Every row and its buttons join the focus order, in the list's order, including rows scrolled out
// of view (the list scrolls to the one the focus moves to).
// `top_left` is the first row's corner, `pitch` the distance between rows.
void register_rows(const App &app, ImVec2 top_left, float width, float pitch, RowRequests &requests) {
    for (std::size_t i = 0; i < app.files.jobs.size(); ++i) {
        const Job &job = app.files.jobs[i];
        push_row_id(job);
        const ImVec2 min(top_left.x, top_left.y + static_cast<float>(i) * pitch);
        const ImVec2 max(min.x + width, min.y + kRowHeight);
        if (focus_control(ImGui::GetID("row"), min, max, 8.0f).activated)
            requests.select = job.id;
        // The buttons act when drawn (see file_row); here they only take their places. They are
        // in the order even while hidden, so that it stays the same when several Tabs arrive in
        // one frame; the focus on one of them shows them.
        if (row_buttons_allowed(app, job)) {
            const float cy = (min.y + max.y) / 2;
            if (job.status.kind != JobStatus::Kind::Waiting)
                focus_control(ImGui::GetID("again"), ImVec2(max.x - 62, cy - 14), ImVec2(max.x - 34, cy + 14),
                              14.0f);
            focus_control(ImGui::GetID("remove"), ImVec2(max.x - 34, cy - 14), ImVec2(max.x - 6, cy + 14),
                          14.0f);
        }
        ImGui::PopID();
        ImGui::PopID();
    }
}

void file_row(const App &app, const Job &job, const Palette &palette, float width, RowRequests &requests) {
    push_row_id(job);
    const ImGuiID row_id = ImGui::GetID("row");
    const bool clicked = ImGui::InvisibleButton("row", ImVec2(width, kRowHeight));
    ImGui::SetItemAllowOverlap(); // the row buttons lie on top of the row
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    const bool hovered = pointer_over_row(min, max);
    const float x0 = min.x, y0 = min.y, x1 = max.x, cy = (min.y + max.y) / 2;
    const bool transcribing = job.status.kind == JobStatus::Kind::Transcribing;
    ImDrawList *painter = ImGui::GetWindowDrawList();

    const float fade = animate_bool(row_id, hovered, kHoverFade);
    if (app.files.selected_job == job.id)
        painter->AddRectFilled(min, max, to_u32(palette.accent_soft), 8.0f);
    else if (fade > 0)
        painter->AddRectFilled(min, max, to_u32(faded(palette.surface_alt, fade)), 8.0f);

    const StatusLook look = status_look(job.status.kind, palette);
    const ImVec2 badge_min(x0 + 8, cy - 16), badge_max(x0 + 40, cy + 16);
    if (app.files.selected_job == job.id && look.badge == palette.accent_soft) {
        // The badge would vanish into the selected row's fill of the same colour: it stands out
        // from the row as a card does, filled and outlined.
        paint_outlined(painter, badge_min, badge_max, palette.surface, palette.accent, 8.0f, 1.0f);
    } else {
        painter->AddRectFilled(badge_min, badge_max, to_u32(look.badge), 8.0f);
    }
    draw_icon(painter, ImVec2(x0 + 24, cy), job.is_video ? Icon::Video : Icon::Audio, look.icon);

    const bool show_buttons = (hovered || keyboard_in_row()) && row_buttons_allowed(app, job);
    const float r = show_buttons ? 60.0f : 8.0f;
    const float name_width = x1 - r - (x0 + 50);
    const TextLayout name = elided_text(job.name, font_for(14.5f), palette.text, name_width);
    paint_text(painter, ImVec2(x0 + 50, y0 + 8), name);

    float text_x = x0 + 50;
    if (transcribing) {
        progress_bar(painter, Rect{ImVec2(x0 + 50, y0 + 35), ImVec2(x0 + 122, y0 + 39)},
                     progress_fraction(*job.progress), ImGui::GetTime(), palette.accent,
                     palette.control_fill);
        text_x = x0 + 130;
    }
    paint_text(
        painter, ImVec2(text_x, y0 + 29),
        elided_text(row_status_text(job), font_for(12.5f), look.text, name_width - (text_x - (x0 + 50))));

    bool on_button = false;
    if (show_buttons) {
        ImGui::SetCursorScreenPos(ImVec2(x1 - 34, cy - 14));
        const Response remove = icon_button("remove", Icon::Close, palette);
        hover_text(remove.hovered, "Remove from the list");
        if (remove.clicked)
            requests.remove = job.id;
        on_button = remove.hovered;
        if (job.status.kind != JobStatus::Kind::Waiting) {
            ImGui::SetCursorScreenPos(ImVec2(x1 - 62, cy - 14));
            const Response again = icon_button("again", Icon::Retry, palette);
            hover_text(again.hovered, "Transcribe again");
            if (again.clicked)
                requests.again = job.id;
            on_button = on_button || again.hovered;
        }
        continue_below(min.x, max.y);
    }
    // A cut name shows whole under the pointer.
    hover_text(hovered && !on_button && name.text != job.name, job.name.c_str());
    hand_cursor_when(hovered && !on_button);
    if (clicked)
        requests.select = job.id;
    ImGui::PopID();
    ImGui::PopID();
}

// Inside the list's scrolling window: when a file starts, its row is scrolled into view, unless
// the user is scrolling the list just then (it moved within the last second and a half, by the
// wheel or the scroll bar), whom the list would otherwise snatch away from what they look at.
void show_started_row(const App &app, float pitch) {
    constexpr float kScrollingFor = 1.5f; // seconds
    ImGuiStorage *storage = ImGui::GetStateStorage();
    const ImGuiID seen_id = ImGui::GetID("seen-scroll"), moved_id = ImGui::GetID("moved-at"),
                  running_id = ImGui::GetID("running");
    const float scroll = ImGui::GetScrollY();
    const auto now = static_cast<float>(ImGui::GetTime());
    if (std::fabs(scroll - storage->GetFloat(seen_id, scroll)) >= 0.5f)
        storage->SetFloat(moved_id, now);
    storage->SetFloat(seen_id, scroll);

    // The running job as a number that is 0 for none (ids wrap only after billions of files).
    const int running = app.batch.current_job ? static_cast<int>(*app.batch.current_job % 0x7FFFFFFF) + 1 : 0;
    // The row is kept in view for a few frames after the start: the list becomes shorter as the
    // transcription card takes the Transcribe button's place below it.
    const ImGuiID until_id = ImGui::GetID("show-until");
    if (running != storage->GetInt(running_id)) {
        storage->SetInt(running_id, running);
        const bool user_scrolling = now - storage->GetFloat(moved_id, -1e9f) < kScrollingFor;
        storage->SetInt(until_id, running != 0 && !user_scrolling ? ImGui::GetFrameCount() + 4 : -1);
    }
    if (running == 0 || ImGui::GetFrameCount() > storage->GetInt(until_id, -1))
        return;
    request_frame_within(std::chrono::milliseconds(0));
    std::size_t index = 0;
    while (index < app.files.jobs.size() && app.files.jobs[index].id != *app.batch.current_job)
        ++index;
    if (index == app.files.jobs.size())
        return;
    const float top = static_cast<float>(index) * pitch, bottom = top + kRowHeight;
    const float view = ImGui::GetWindowHeight();
    float target = scroll;
    if (top < scroll)
        target = top;
    else if (bottom > scroll + view)
        target = bottom - view;
    target =
        std::clamp(target, 0.0f, std::max(0.0f, static_cast<float>(app.files.jobs.size()) * pitch - view));
    if (target != scroll) {
        ImGui::SetScrollY(target);
        storage->SetFloat(seen_id, target); // our own move is not the user's
        request_frame_within(std::chrono::milliseconds(0));
    }
}

void file_list(const App &app, RowRequests &requests, const Palette &palette, float width, float room) {
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    const float rows_height = static_cast<float>(app.files.jobs.size()) * (kRowHeight + spacing) - spacing;
    const float height =
        std::max(1.0f, std::min(rows_height, room - (app.files.intake_notice ? 40.0f : 0.0f)));
    // A scrollbar goes into the card's right margin, so that the rows keep the width of the heading
    // above them and end under "Add files".
    const bool scrolls = rows_height > height;
    const float list_width = width + (scrolls ? ImGui::GetStyle().ScrollbarSize : 0.0f);
    if (ImGui::BeginChild("files", ImVec2(list_width, height), false, ImGuiWindowFlags_NoBackground)) {
        const float row_width = width; // also in the first frame with the scrollbar
        show_started_row(app, kRowHeight + spacing);
        register_rows(app, ImGui::GetCursorScreenPos(), row_width, kRowHeight + spacing, requests);
        // Only the rows in view are drawn, so a long list costs little more than a short one.
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(app.files.jobs.size()), kRowHeight + spacing);
        while (clipper.Step())
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i)
                file_row(app, app.files.jobs[static_cast<std::size_t>(i)], palette, row_width, requests);
    }
    ImGui::EndChild();

    if (app.files.intake_notice) {
        vertical_space(8.0f);
        ImGui::Dummy(ImVec2(16, 18));
        const ImVec2 icon_min = ImGui::GetItemRectMin();
        draw_icon(ImGui::GetWindowDrawList(), ImVec2(icon_min.x + 8, icon_min.y + 9), Icon::Alert,
                  palette.warning);
        ImGui::SameLine();
        wrapped_text(*app.files.intake_notice, font_for(12.5f), palette.text_muted,
                     std::max(1.0f, width - 16 - ImGui::GetStyle().ItemSpacing.x));
    }
}

// --- files_card -----------------------------------------------------------------------------

void files_card(const App &app, FilesRequests &asked, const Palette &palette) {
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const float content_width = std::max(avail.x - 34.0f, 1.0f);
    const float content_height = std::max(avail.y - 26.0f, 1.0f);
    const bool dragging = app.files_dragged_over;
    paint_card(ImGui::GetWindowDrawList(), origin, ImVec2(origin.x + avail.x, origin.y + avail.y),
               palette.surface, dragging ? palette.accent : palette.border, dragging ? 1.5f : 1.0f);

    ImGui::SetCursorScreenPos(ImVec2(origin.x + 1 + kCardMarginX, origin.y + 1 + kCardMarginTop));
    ImGui::BeginGroup();
    const float top = ImGui::GetCursorPosY();
    section_heading("Files", palette.text_muted);
    if (!app.files.jobs.empty()) {
        // "Clear list" and "Add files" sit at the right end of the heading's row. Nothing can be
        // cleared while a file is heard.
        ImFont *link_font = font_for(12.5f);
        const float add_width = text_width(link_font, "Add files");
        if (!is_busy(app)) {
            const float gap = 16.0f;
            ImGui::SameLine(content_width - add_width - gap - text_width(link_font, "Clear list"));
            asked.ask_removing_all = link_button("Clear list", palette.accent_text).clicked;
        }
        ImGui::SameLine(content_width - add_width); // from the group's left edge
        const Response add = link_button("Add files", palette.accent_text);
        hover_text(add.hovered, "Ctrl+O");
        asked.choose_files = add.clicked;
    }
    vertical_space(4.0f);
    // The rest of the card's content height is the zone's or the list's.
    const float room = content_height - (ImGui::GetCursorPosY() - top);
    if (app.files.jobs.empty())
        drop_zone(app, asked, palette, content_width, room);
    else
        file_list(app, asked.rows, palette, content_width, room);
    ImGui::EndGroup();
}

} // namespace

FilesRequests draw_side_panel(const App &app, const Palette &palette) {
    FilesRequests asked;
    files_card(app, asked, palette);
    return asked;
}

DeletionAnswer draw_removing_all_question(const App &app, const Palette &palette) {
    // A batch that started meanwhile (a download that ended) ends the question.
    return draw_question("remove-all", remove_all_question(app.files.jobs.size()), "Remove",
                         app.files.jobs.empty() || is_busy(app), palette);
}

} // namespace parlowen
