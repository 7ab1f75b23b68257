// The transcript view. A transcript of hours has hundreds of paragraphs and hundreds of thousands
// of characters, so nothing here walks all of it per frame: each paragraph's wrapped lines are
// kept for the current width (TranscriptLayout) and only the rows in view are painted.
//
// Index:
//   wrapping   - lines of a paragraph at a width
//   layout     - keeping the wrapped paragraphs and where each row starts
//   rows       - time, highlights and text of one paragraph
//   selecting  - the place under the pointer, dragging, the keys that scroll
//   correcting - the field a paragraph is corrected in
//   draw_transcript_view

#include "app/transcript_view.h"

#include "app/panel_draw.h"
#include "app/wrapped_field.h"
#include "transcript/transcript.h"

#include "theme/focus.h"
#include "theme/frames.h"
#include "theme/look.h"
#include "util/text_format.h"
#include "util/unicode.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace parlowen {

namespace {

constexpr float kTopSpace = 8.0f;    // above the first row
constexpr float kRowSpace = 10.0f;   // after each row
constexpr float kLineHeight = 23.0f; // of the paragraph text, and the band the time is centred on
constexpr float kTimeWidth = 64.0f;  // the time column
constexpr float kDotsBand = 14.0f;   // the pulsing dots after the last row
constexpr float kTextSize = 15.0f;
constexpr float kTimeSize = 12.5f;
// After the user moved the view, this long before the paragraph being heard is brought back to it.
constexpr double kFollowPause = 4.0;

} // namespace

// --- wrapping -------------------------------------------------------------------------------

void wrap_rows(ImFont *font, std::string_view text, float width, std::vector<RowSpan> &rows) {
    const char *base = text.data();
    const char *end = base + text.size();
    auto offset = [base](const char *p) { return static_cast<std::uint32_t>(p - base); };
    for (const char *line = base;;) {
        const void *feed = std::memchr(line, '\n', static_cast<std::size_t>(end - line));
        const char *line_end = feed ? static_cast<const char *>(feed) : end;
        if (line == line_end)
            rows.push_back({offset(line), offset(line)});
        for (const char *p = line; p < line_end;) {
            const char *eol = font->CalcWordWrapPositionA(1.0f, p, line_end, width);
            if (eol <= p) { // not even one character fits: it takes a line of its own
                std::size_t pos = static_cast<std::size_t>(p - base);
                decode_utf8(text, pos);
                eol = std::min(base + pos, line_end);
            }
            rows.push_back({offset(p), offset(eol)});
            p = eol;
            while (p < line_end && (*p == ' ' || *p == '\t'))
                ++p;
        }
        if (line_end == end)
            break;
        line = line_end + 1;
    }
}

TranscriptColumn transcript_column(float area_width, float gap, float char_width, int line_chars) {
    const float block = std::min(area_width, kTimeWidth + gap + char_width * static_cast<float>(line_chars));
    return {std::floor(std::max(area_width - block, 0.0f) / 2), std::max(block - kTimeWidth - gap, 1.0f)};
}

namespace {

// The mean advance of the letters and the space in `font`: a line's length in characters of
// running text.
float mean_char_width(ImFont *font) {
    constexpr std::string_view kSample = "abcdefghijklmnopqrstuvwxyz ";
    return font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, kSample.data(), kSample.data() + kSample.size())
               .x /
           static_cast<float>(kSample.size());
}

// --- layout ---------------------------------------------------------------------------------

float row_height(const std::vector<RowSpan> &rows) {
    return std::max<float>(1.0f, static_cast<float>(rows.size())) * kLineHeight;
}

// Brings the layout up to date with the job's paragraphs at this width: only paragraphs that
// changed since the last frame are wrapped again, unless the width or the fonts changed.
void update_layout(TranscriptLayout &layout, const Job &job, ImFont *font, float wrap_width) {
    const TranscriptStamp now = stamp_of(job);
    const int builds = font_atlas_stats().builds;
    std::size_t kept = kept_paragraphs(layout.stamp, now);
    if (layout.font != font || layout.wrap_width != wrap_width || layout.font_builds != builds)
        kept = 0;
    if (layout.stamp == now && kept == now.paragraphs)
        return;
    layout.rows.resize(kept);
    for (std::size_t i = kept; i < job.paragraphs.size(); ++i) {
        const std::string &text = job.paragraphs[i].text;
        note_text_for_fonts(text, font);
        layout.rows.emplace_back();
        wrap_rows(font, text, wrap_width, layout.rows.back());
    }
    layout.tops.resize(kept + 1);
    layout.tops[0] = kTopSpace;
    for (std::size_t i = kept; i < layout.rows.size(); ++i)
        layout.tops.push_back(layout.tops[i] + row_height(layout.rows[i]) + kRowSpace);
    layout.stamp = now;
    layout.font = font;
    layout.wrap_width = wrap_width;
    layout.font_builds = builds;
}

// --- rows -----------------------------------------------------------------------------------

float advance(ImFont *font, const char *begin, const char *end) {
    return font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, begin, end).x;
}

struct RowPaint {
    ImDrawList *painter;
    ImFont *text_font;
    ImFont *time_font;
    const Palette &palette;
    float clip_top, clip_bottom;      // screen y of the area's visible part
    TextPoint select_from, select_to; // the selection in text order; empty when equal
    float wrap_width;                 // of the text column
};

// Where a corrected paragraph's mark sits, beside its time: the mark's centre from the row's
// top-left corner.
ImVec2 mark_centre() {
    return ImVec2(kTimeWidth - 6.0f, kLineHeight / 2);
}
constexpr float kMarkReach = 8.0f; // how far from the mark's centre the pointer takes it

// How a row is drawn beyond its text.
struct RowLook {
    bool heard = false;   // being played: the selection's fill, the text in its stroke colour
    bool current = false; // Enter corrects it: a bar before it while the transcript has the keyboard
    bool text = true;     // false: the row's place holds the field it is corrected in
};

// The part of one row [rb, re) of paragraph `p` that the selection covers, as a byte range.
std::pair<std::size_t, std::size_t> selected_part(const RowPaint &rp, std::size_t p, std::size_t rb,
                                                  std::size_t re) {
    if (rp.select_from == rp.select_to || p < rp.select_from.paragraph || p > rp.select_to.paragraph)
        return {rb, rb};
    const std::size_t b = p == rp.select_from.paragraph ? std::max(rb, rp.select_from.offset) : rb;
    const std::size_t e = p == rp.select_to.paragraph ? std::min(re, rp.select_to.offset) : re;
    return {b, std::max(b, e)};
}

// One paragraph's row with its top-left corner at `origin`. `matches` are this paragraph's;
// `current` points at the current match when it is one of them.
void paint_row(const RowPaint &rp, ImVec2 origin, std::size_t index, const Paragraph &paragraph,
               const std::vector<RowSpan> &rows, const SearchMatch *first_match,
               const SearchMatch *last_match, const SearchMatch *current, float text_x, RowLook look) {
    const Palette &p = rp.palette;
    const std::string time = clock_text(paragraph.start_ms);
    rp.painter->AddText(rp.time_font, rp.time_font->FontSize,
                        ImVec2(origin.x, origin.y + std::round((kLineHeight - rp.time_font->FontSize) / 2)),
                        to_u32(p.accent_text), time.c_str());
    // A corrected paragraph carries a small pencil: a slanted shaft with its point down to the left.
    if (paragraph.corrected) {
        const ImVec2 c(origin.x + mark_centre().x, origin.y + mark_centre().y);
        const ImU32 ink = to_u32(p.accent_text);
        rp.painter->AddLine(ImVec2(c.x - 1.5f, c.y + 1.5f), ImVec2(c.x + 4, c.y - 4), ink, 3.0f);
        rp.painter->AddTriangleFilled(ImVec2(c.x - 4.5f, c.y + 4.5f), ImVec2(c.x - 3.2f, c.y - 0.2f),
                                      ImVec2(c.x + 0.2f, c.y + 3.2f), ink);
    }
    const float height = std::max<float>(1.0f, static_cast<float>(rows.size())) * kLineHeight;
    if (look.current)
        rp.painter->AddRectFilled(ImVec2(origin.x + text_x - 9, origin.y + 3),
                                  ImVec2(origin.x + text_x - 6, origin.y + height - 3), to_u32(p.accent),
                                  1.5f);
    if (!look.text)
        return;
    if (look.heard)
        rp.painter->AddRectFilled(ImVec2(origin.x + text_x - 5, origin.y),
                                  ImVec2(origin.x + text_x + rp.wrap_width + 5, origin.y + height),
                                  to_u32(p.accent), 6.0f);
    const Color ink = look.heard ? p.on_accent : p.text;

    const char *text = paragraph.text.data();
    const float text_top = std::round((kLineHeight - rp.text_font->FontSize) / 2);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const float y = origin.y + static_cast<float>(r) * kLineHeight;
        if (y + kLineHeight < rp.clip_top || y > rp.clip_bottom)
            continue;
        const std::uint32_t rb = rows[r].begin, re = rows[r].end;
        const float x0 = origin.x + text_x;
        // The selection under everything else: a row it runs on past shows a space's width more,
        // so that a selected line end can be seen.
        const auto [sb, se] = selected_part(rp, index, rb, re);
        const TextPoint row_end{index, re};
        const bool runs_on = rp.select_from <= row_end && row_end < rp.select_to;
        if (sb < se || runs_on) {
            const float sx0 = x0 + advance(rp.text_font, text + rb, text + sb);
            const float sx1 = x0 + advance(rp.text_font, text + rb, text + se) +
                              (runs_on ? rp.text_font->GetCharAdvance(' ') : 0.0f);
            rp.painter->AddRectFilled(ImVec2(sx0, y), ImVec2(sx1, y + kLineHeight),
                                      to_u32(faded(p.accent, 0.35f)));
        }
        // Highlights under the text; the current match in the accent.
        for (const SearchMatch *m = first_match; m != last_match; ++m) {
            if (m->end <= rb || m->begin >= re)
                continue;
            const std::size_t b = std::max<std::size_t>(m->begin, rb), e = std::min<std::size_t>(m->end, re);
            const float hx0 = x0 + advance(rp.text_font, text + rb, text + b);
            const float hx1 = hx0 + advance(rp.text_font, text + b, text + e);
            rp.painter->AddRectFilled(ImVec2(hx0, y + text_top - 2),
                                      ImVec2(hx1, y + text_top + rp.text_font->FontSize + 2),
                                      to_u32(m == current ? p.accent : p.accent_soft), 3.0f);
        }
        // The text, in pieces when the current match lies in this row: it is drawn in on_accent.
        std::size_t cb = re, ce = re;
        if (current && current->end > rb && current->begin < re) {
            cb = std::max<std::size_t>(current->begin, rb);
            ce = std::min<std::size_t>(current->end, re);
        }
        float x = x0;
        auto piece = [&](std::size_t b, std::size_t e, Color color) {
            if (b >= e)
                return;
            rp.painter->AddText(rp.text_font, rp.text_font->FontSize, ImVec2(x, y + text_top), to_u32(color),
                                text + b, text + e);
            x += advance(rp.text_font, text + b, text + e);
        };
        piece(rb, cb, ink);
        piece(cb, ce, p.on_accent);
        piece(ce, re, ink);
    }
}

// The three dots while the file is being heard, pulsing one after another.
void paint_dots(ImDrawList *painter, ImVec2 band_top_left, const Palette &palette, double time) {
    for (int i = 0; i < 3; ++i) {
        const double k = 0.3 + 0.7 * (0.5 + 0.5 * std::sin(2.0 * time - 0.25 * i));
        painter->AddCircleFilled(
            ImVec2(band_top_left.x + 68.0f + 12.0f * static_cast<float>(i), band_top_left.y + kDotsBand / 2),
            3.0f, to_u32(faded(palette.accent, static_cast<float>(k))));
    }
}

// --- selecting ------------------------------------------------------------------------------

// The place in the text nearest to the point (x, y) of the scrolled content, x counted from the
// text column's left edge: above the first row the start, in the space after a paragraph its end,
// left of a line its start, right of it its end, else the character boundary nearest to x.
TextPoint text_point_at(const TranscriptLayout &layout, const Job &job, ImFont *font, float x, float y) {
    const std::vector<float> &tops = layout.tops;
    const std::size_t count = std::min(job.paragraphs.size(), layout.rows.size());
    if (count == 0 || y < tops[0])
        return {};
    const std::size_t p =
        static_cast<std::size_t>(std::upper_bound(tops.begin(), tops.begin() + count, y) - tops.begin()) - 1;
    const std::string &text = job.paragraphs[p].text;
    const std::vector<RowSpan> &rows = layout.rows[p];
    const auto line = static_cast<std::size_t>((y - tops[p]) / kLineHeight);
    if (rows.empty() || line >= rows.size())
        return {p, text.size()};
    const RowSpan row = rows[line];
    float at = 0;
    for (std::size_t pos = row.begin; pos < row.end;) {
        std::size_t next = pos;
        decode_utf8(text, next);
        const float w = advance(font, text.data() + pos, text.data() + next);
        if (x < at + w / 2)
            return {p, pos};
        at += w;
        pos = next;
    }
    return {p, row.end};
}

// Dragging in the text selects from where the button went down to the pointer; Shift with the
// click moves the end of the selection there. Dragging past the top or the bottom of the view
// scrolls it. Acts on the last item, the invisible button over the whole content; `text_origin`
// is the text column's left edge at the content's top, on screen.
void select_with_mouse(TextSelection &selection, const TranscriptLayout &layout, const Job &job, ImFont *font,
                       ImVec2 text_origin, float view_top, float view_height) {
    const ImGuiIO &io = ImGui::GetIO();
    if (ImGui::IsItemHovered() && io.MousePos.x >= text_origin.x)
        ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
    if (!ImGui::IsItemActive())
        return;
    const TextPoint at =
        text_point_at(layout, job, font, io.MousePos.x - text_origin.x, io.MousePos.y - text_origin.y);
    const bool same_text = selection.of.job == job.id && selection.of.run == job.started_at;
    if (ImGui::IsItemActivated() && !(io.KeyShift && same_text))
        selection.anchor = at;
    selection.of = TranscriptStamp{job.id, job.started_at};
    selection.caret = at;
    float beyond = 0;
    if (io.MousePos.y < view_top)
        beyond = io.MousePos.y - view_top;
    else if (io.MousePos.y > view_top + view_height)
        beyond = io.MousePos.y - (view_top + view_height);
    if (beyond != 0) {
        ImGui::SetScrollY(
            std::max(0.0f, ImGui::GetScrollY() + std::clamp(beyond, -kLineHeight, kLineHeight)));
        request_frame_within(std::chrono::milliseconds(16));
    }
}

// The scroll position the keys of this frame ask for: the arrows by a line, Page Up and Page Down
// by a view less a line, Home and End to either end. Nothing without such a key.
std::optional<float> scroll_for_keys(float scroll, float view_height, float scroll_max) {
    auto pressed = [](ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), true); };
    const float page = std::max(view_height - kLineHeight, kLineHeight);
    float target = scroll;
    bool any = false;
    auto step = [&](ImGuiKey key, float by) {
        if (pressed(key)) {
            target += by;
            any = true;
        }
    };
    step(ImGuiKey_UpArrow, -kLineHeight);
    step(ImGuiKey_DownArrow, kLineHeight);
    step(ImGuiKey_PageUp, -page);
    step(ImGuiKey_PageDown, page);
    if (pressed(ImGuiKey_Home)) {
        target = 0;
        any = true;
    }
    if (pressed(ImGuiKey_End)) {
        target = scroll_max;
        any = true;
    }
    if (!any)
        return std::nullopt;
    return std::clamp(std::round(target), 0.0f, scroll_max);
}

} // namespace

namespace {

// --- correcting ---------------------------------------------------------------------------

// How many characters a corrected paragraph may hold: far more than any paragraph is heard with.
constexpr std::size_t kCorrectionLimit = 20'000;
const ImVec2 kFieldPadding(6.0f, 4.0f);

// The field a paragraph is corrected in, its text wrapped at the text column's width: its height
// (its lines, up to most of the view, beyond which it scrolls).
float field_height(ParagraphEdit &edit, ImFont *font, float wrap_width, float view_height) {
    const int lines = wrap_field(edit.field, edit.text, wrap_width);
    const float most = std::max(view_height - 2 * kLineHeight, 3 * font->FontSize);
    return std::min(static_cast<float>(lines) * font->FontSize, most) + 2 * kFieldPadding.y;
}

// The field over the paragraph's place, its first line where the paragraph's was. Ends the
// correction when the field lets go of the keyboard: Escape drops it, anything else (a click
// elsewhere) keeps it.
void correction_field(ParagraphEdit &edit, const Palette &p, ImFont *font, ImVec2 text_top_left,
                      float wrap_width, float height, TranscriptRequests &asked) {
    const ImVec2 at(text_top_left.x - kFieldPadding.x,
                    text_top_left.y + std::round((kLineHeight - font->FontSize) / 2) - kFieldPadding.y);
    ImGui::SetCursorScreenPos(at);
    ImGui::PushFont(font);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, kFieldPadding);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 6.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, to_u32(p.surface));
    ImGui::PushStyleColor(ImGuiCol_Border, to_u32(p.accent));
    ImGui::PushStyleColor(ImGuiCol_Text, to_u32(p.text));
    if (edit.opening) {
        ImGui::SetKeyboardFocusHere();
        request_frame_within(std::chrono::milliseconds(0));
        edit.opening = false;
    }
    note_text_for_fonts(edit.text, font);
    const float width = wrap_width + 2 * kFieldPadding.x + ImGui::GetStyle().ScrollbarSize;
    // The field lets go of the keyboard while it takes this frame's keys: Escape among them drops
    // the correction.
    const bool had_keyboard = edit.field.editing;
    const bool escape = had_keyboard && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
    if (!wrapped_text_field("##correction", edit.text, edit.field, ImVec2(width, height), wrap_width,
                            kCorrectionLimit) &&
        had_keyboard)
        asked.finish_correcting = !escape;
    ImGui::PopStyleColor(3);
    ImGui::PopStyleVar(3);
    ImGui::PopFont();
}

} // namespace

// --- draw_transcript_view -------------------------------------------------------------------

void draw_transcript_view(App &app, const Job &job, const std::vector<SearchMatch> &matches,
                          const Palette &palette, ImVec2 size, std::optional<std::size_t> heard,
                          TranscriptRequests &asked) {
    TranscriptView &view = app.transcript_view;
    // One scrolling window per file: Dear ImGui keeps each one's position while another is shown.
    char id[40];
    std::snprintf(id, sizeof id, "transcript-%llu", static_cast<unsigned long long>(job.id));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    const bool open = ImGui::BeginChild(id, size, false, ImGuiWindowFlags_NoBackground);
    ImGui::PopStyleVar();
    const bool centre_match = view.scroll_to_match;
    view.scroll_to_match = false;
    const std::optional<std::size_t> reveal = std::exchange(view.reveal_paragraph, std::nullopt);
    if (!open) {
        ImGui::EndChild();
        return;
    }
    // The area is a stop of the keyboard's order, and a click in it puts the focus there: with the
    // focus on it, the keys scroll it.
    const ImGuiID area_id = ImGui::GetID("area");
    const ImVec2 area_min = ImGui::GetWindowPos();
    // Enter (or Space) there corrects the current paragraph, as on a button.
    const bool activated =
        focus_control(area_id, area_min, ImVec2(area_min.x + size.x, area_min.y + size.y), 4.0f).activated;
    const bool keys_here = has_focus(area_id) && !ImGui::GetIO().WantTextInput;

    ImFont *text_font = font_for(kTextSize);
    ImFont *time_font = font_for(kTimeSize);
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const float gap = ImGui::GetStyle().ItemSpacing.x;
    const TranscriptColumn column = transcript_column(width, gap, mean_char_width(text_font));
    update_layout(view.layout, job, text_font, column.wrap_width);
    const std::vector<float> &tops = view.layout.tops;
    const bool transcribing = job.status.kind == JobStatus::Kind::Transcribing;
    const float view_height = ImGui::GetWindowHeight();

    // The paragraph being corrected takes the height of its field; the rows after it move by the
    // difference.
    ParagraphEdit *edit = view.edit && view.edit->job == job.id ? &*view.edit : nullptr;
    const std::optional<std::size_t> edited =
        edit ? find_paragraph(job.paragraphs, edit->first_segment) : std::nullopt;
    float edit_height = 0, shift = 0;
    if (edited) {
        ImGui::PushFont(text_font);
        edit_height = field_height(*edit, text_font, column.wrap_width, view_height);
        ImGui::PopFont();
        shift = std::max(edit_height - std::round((kLineHeight - text_font->FontSize) / 2) + kFieldPadding.y,
                         kLineHeight) -
                (tops[*edited + 1] - kRowSpace - tops[*edited]);
    }
    const auto top_of = [&](std::size_t i) { return tops[i] + (edited && i > *edited ? shift : 0.0f); };
    const float content_height = top_of(tops.size() - 1) + (transcribing ? kDotsBand : 0.0f);

    // --- scrolling: the position Dear ImGui applies takes effect from the next frame
    const float scroll = ImGui::GetScrollY();
    const float scroll_max = std::max(content_height - view_height, 0.0f);
    // A view that was at the end and has not been scrolled since is still at the end, also when it
    // became shorter (the window resized, the footer or a card grew) and so has more to scroll.
    ImGuiStorage *storage = ImGui::GetStateStorage();
    const ImGuiID at_end_id = ImGui::GetID("at-end"), scroll_id = ImGui::GetID("last-scroll"),
                  moved_id = ImGui::GetID("moved-at");
    const float scroll_before = storage->GetFloat(scroll_id, -2.0f);
    // The user moved the view (wheel, scroll bar, keys, a drag) since the last frame: the heard
    // paragraph is not brought back into view for a few seconds.
    if (std::fabs(scroll - scroll_before) >= 1.0f && scroll_before >= 0.0f)
        storage->SetFloat(moved_id, static_cast<float>(ImGui::GetTime()));
    bool at_end = scroll >= ImGui::GetScrollMaxY() - 1.0f ||
                  (storage->GetBool(at_end_id) && std::fabs(scroll - scroll_before) < 1.0f);
    const std::optional<std::size_t> current = current_match(view.search_match, matches.size());
    float scroll_next = scroll; // where the view is in the next frame, unless the user scrolls
    const std::optional<float> key_scroll =
        keys_here ? scroll_for_keys(scroll, view_height, scroll_max) : std::nullopt;
    const bool moved_lately =
        ImGui::GetTime() - static_cast<double>(storage->GetFloat(moved_id, -1e9f)) < kFollowPause;
    const auto scroll_to = [&](float y) {
        scroll_next = std::clamp(std::round(y), 0.0f, scroll_max);
        ImGui::SetScrollY(scroll_next);
        request_frame_within(std::chrono::milliseconds(0));
    };
    const auto in_view = [&](std::size_t p) {
        return top_of(p) >= scroll && top_of(p + 1) - kRowSpace <= scroll + view_height;
    };
    if (key_scroll) {
        // The keys move the view like the wheel does: away from the end it stays where they put it.
        scroll_to(*key_scroll);
        at_end = scroll_next >= scroll_max - 1.0f;
        storage->SetFloat(moved_id, static_cast<float>(ImGui::GetTime()));
    } else if (centre_match && current) {
        const SearchMatch &m = matches[*current];
        const std::size_t p = m.paragraph;
        float middle = (top_of(p) + top_of(p + 1) - kRowSpace) / 2;
        if (top_of(p + 1) - kRowSpace - top_of(p) > view_height) {
            // A paragraph taller than the view: its middle may be far from the match, so the
            // match's line is centred instead.
            const std::vector<RowSpan> &rows = view.layout.rows[p];
            std::size_t line = 0;
            while (line + 1 < rows.size() && rows[line + 1].begin <= m.begin)
                ++line;
            middle = top_of(p) + (static_cast<float>(line) + 0.5f) * kLineHeight;
        }
        scroll_to(middle - view_height / 2);
    } else if (reveal && *reveal < job.paragraphs.size() && !in_view(*reveal)) {
        scroll_to(top_of(*reveal) - view_height / 3);
    } else if (heard && *heard < job.paragraphs.size() && !moved_lately && !in_view(*heard)) {
        // The paragraph being heard stays in view, a third of the way down, so what follows shows.
        scroll_to(top_of(*heard) - view_height / 3);
    } else if (transcribing && !current && at_end && content_height - view_height > scroll + 0.5f) {
        // At the end while the file is heard: the end stays in view as the text grows. A user who
        // scrolled up is left where they are until they come back to the end.
        scroll_to(content_height - view_height);
    }
    storage->SetBool(at_end_id, at_end);
    storage->SetFloat(scroll_id, scroll_next);

    // --- the paragraph Enter corrects: the one last clicked while in view, else the first in view
    const std::size_t count = job.paragraphs.size();
    const std::size_t first_in_view = std::min<std::size_t>(
        static_cast<std::size_t>(std::lower_bound(tops.begin(),
                                                  tops.begin() + static_cast<std::ptrdiff_t>(count),
                                                  scroll - std::max(shift, 0.0f)) -
                                 tops.begin()),
        count - 1);
    std::optional<std::size_t> current_paragraph =
        view.current_paragraph ? find_paragraph(job.paragraphs, *view.current_paragraph) : std::nullopt;
    if (!current_paragraph || !in_view(*current_paragraph)) {
        current_paragraph = first_in_view;
        while (*current_paragraph + 1 < count && top_of(*current_paragraph) < scroll)
            ++*current_paragraph;
    }
    // (After a click the focus is there without its ring, and only Enter itself counts.)
    if (!edit && !ImGui::GetIO().WantTextInput &&
        (activated || (keys_here && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false))))
        asked.correct = current_paragraph;

    // --- the field of the paragraph being corrected, before the content's button so it takes the
    // pointer over its place
    const ImVec2 content = ImGui::GetCursorScreenPos();      // the content's top-left, scrolled
    const ImVec2 origin(content.x + column.left, content.y); // the rows' top-left
    const float text_x = kTimeWidth + gap;
    if (edited)
        correction_field(*edit, palette, text_font, ImVec2(origin.x + text_x, origin.y + top_of(*edited)),
                         column.wrap_width, edit_height, asked);

    // --- selecting with the mouse, over the whole content (also the rows that are not drawn)
    ImGui::SetCursorScreenPos(content);
    ImGui::InvisibleButton("text", ImVec2(width, content_height));
    const ImGuiIO &io = ImGui::GetIO();
    const ImVec2 text_origin(origin.x + text_x, origin.y);
    // What the pointer is over: a paragraph's time (play from there) or its mark (back to what was
    // heard), found from the rows' places as they are drawn.
    std::optional<std::size_t> on_time, on_mark;
    if (ImGui::IsItemHovered() && io.MousePos.x < text_origin.x) {
        const float y = io.MousePos.y - origin.y;
        for (std::size_t i = first_in_view; i < count && top_of(i) < y + kLineHeight; ++i) {
            if (y < top_of(i) || y >= top_of(i) + kLineHeight)
                continue;
            const ImVec2 mark(origin.x + mark_centre().x, origin.y + top_of(i) + mark_centre().y);
            if (job.paragraphs[i].corrected && std::fabs(io.MousePos.x - mark.x) <= kMarkReach &&
                std::fabs(io.MousePos.y - mark.y) <= kMarkReach)
                on_mark = i;
            else if (io.MousePos.x >= origin.x - 2 &&
                     io.MousePos.x < origin.x +
                                         time_font
                                             ->CalcTextSizeA(time_font->FontSize, FLT_MAX, 0.0f,
                                                             clock_text(job.paragraphs[i].start_ms).c_str())
                                             .x +
                                         2)
                on_time = i; // on the time itself: beside it, a drag selects from the line's start
        }
    }
    if (on_time || on_mark) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        if (on_mark) {
            const std::string said = heard_text(job.segments, job.paragraphs[*on_mark]);
            hover_text(
                true,
                ("Corrected. Click to go back to what was heard:\n" + text_beginning(said, 200)).c_str());
        } else {
            hover_text(true, "Play from here");
        }
        if (ImGui::IsItemClicked()) {
            if (on_mark)
                asked.restore_heard = on_mark;
            else
                asked.play_from_ms = job.paragraphs[*on_time].start_ms;
        }
    } else {
        select_with_mouse(view.selection, view.layout, job, text_font, text_origin, ImGui::GetWindowPos().y,
                          view_height);
    }
    if (ImGui::IsItemClicked() && io.MousePos.x >= text_origin.x) {
        const TextPoint at = text_point_at(view.layout, job, text_font, io.MousePos.x - text_origin.x,
                                           io.MousePos.y - text_origin.y);
        view.current_paragraph = job.paragraphs[at.paragraph].first_segment;
        // A second click on the same paragraph soon after the first corrects it, as Enter does
        // the current one.
        const ImGuiID click_id = ImGui::GetID("last-click"), clicked_id = ImGui::GetID("clicked-paragraph");
        const double now = ImGui::GetTime();
        const bool again =
            storage->GetInt(clicked_id, -1) == static_cast<int>(at.paragraph) &&
            now - static_cast<double>(storage->GetFloat(click_id, -1e9f)) <= io.MouseDoubleClickTime;
        if (again)
            asked.correct = at.paragraph;
        storage->SetInt(clicked_id, again ? -1 : static_cast<int>(at.paragraph));
        storage->SetFloat(click_id, static_cast<float>(now));
    }
    const auto [select_from, select_to] = ordered_selection(view.selection, job);
    if (select_from != select_to && !ImGui::GetIO().WantTextInput && ImGui::GetIO().KeyCtrl &&
        ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_C), false))
        ImGui::SetClipboardText(selected_text(job.paragraphs, select_from, select_to).c_str());

    // --- the rows in view
    ImDrawList *painter = ImGui::GetWindowDrawList();
    const ImVec2 clip_min = ImGui::GetWindowPos();
    const RowPaint rp{painter,     text_font, time_font,        palette, clip_min.y, clip_min.y + view_height,
                      select_from, select_to, column.wrap_width};
    for (std::size_t i = first_in_view; i < count && top_of(i) < scroll + view_height; ++i) {
        if (top_of(i + 1) < scroll)
            continue;
        const auto first =
            std::lower_bound(matches.begin(), matches.end(), i,
                             [](const SearchMatch &m, std::size_t p) { return m.paragraph < p; });
        auto last = first;
        while (last != matches.end() && last->paragraph == i)
            ++last;
        const SearchMatch *cur = current && matches[*current].paragraph == i ? &matches[*current] : nullptr;
        RowLook look;
        look.heard = heard == i;
        look.current = has_focus(area_id) && !edit && current_paragraph == i;
        look.text = edited != i;
        paint_row(rp, ImVec2(origin.x, origin.y + top_of(i)), i, job.paragraphs[i], view.layout.rows[i],
                  matches.data() + (first - matches.begin()), matches.data() + (last - matches.begin()), cur,
                  text_x, look);
    }
    if (transcribing)
        paint_dots(painter, ImVec2(origin.x, origin.y + top_of(tops.size() - 1)), palette, ImGui::GetTime());
    ImGui::EndChild();
}

} // namespace parlowen
