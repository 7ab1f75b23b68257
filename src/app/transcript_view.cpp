// The transcript view. A transcript of hours has hundreds of paragraphs and hundreds of thousands
// of characters, so nothing here walks all of it per frame: each paragraph's wrapped lines are
// kept for the current width (TranscriptLayout) and only the rows in view are painted.
//
// Index:
//   wrapping   - lines of a paragraph at a width
//   layout     - keeping the wrapped paragraphs and where each row starts
//   rows       - time, highlights and text of one paragraph
//   selecting  - the place under the pointer, dragging, the keys that scroll
//   draw_transcript_view

#include "app/transcript_view.h"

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
               const SearchMatch *last_match, const SearchMatch *current, float text_x) {
    const Palette &p = rp.palette;
    const std::string time = clock_text(paragraph.start_ms);
    rp.painter->AddText(rp.time_font, rp.time_font->FontSize,
                        ImVec2(origin.x, origin.y + std::round((kLineHeight - rp.time_font->FontSize) / 2)),
                        to_u32(p.accent_text), time.c_str());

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
        piece(rb, cb, p.text);
        piece(cb, ce, p.on_accent);
        piece(ce, re, p.text);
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

// --- draw_transcript_view -------------------------------------------------------------------

void draw_transcript_view(App &app, const Job &job, const std::vector<SearchMatch> &matches,
                          const Palette &palette, ImVec2 size) {
    TranscriptView &view = app.transcript_view;
    // One scrolling window per file: Dear ImGui keeps each one's position while another is shown.
    char id[40];
    std::snprintf(id, sizeof id, "transcript-%llu", static_cast<unsigned long long>(job.id));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    const bool open = ImGui::BeginChild(id, size, false, ImGuiWindowFlags_NoBackground);
    ImGui::PopStyleVar();
    const bool centre_match = view.scroll_to_match;
    view.scroll_to_match = false;
    if (!open) {
        ImGui::EndChild();
        return;
    }
    // The area is a stop of the keyboard's order, and a click in it puts the focus there: with the
    // focus on it, the keys scroll it.
    const ImGuiID area_id = ImGui::GetID("area");
    const ImVec2 area_min = ImGui::GetWindowPos();
    focus_control(area_id, area_min, ImVec2(area_min.x + size.x, area_min.y + size.y), 4.0f);

    ImFont *text_font = font_for(kTextSize);
    ImFont *time_font = font_for(kTimeSize);
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const float gap = ImGui::GetStyle().ItemSpacing.x;
    const TranscriptColumn column = transcript_column(width, gap, mean_char_width(text_font));
    update_layout(view.layout, job, text_font, column.wrap_width);
    const std::vector<float> &tops = view.layout.tops;
    const bool transcribing = job.status.kind == JobStatus::Kind::Transcribing;
    const float content_height = tops.back() + (transcribing ? kDotsBand : 0.0f);

    // --- scrolling: the position Dear ImGui applies takes effect from the next frame
    const float scroll = ImGui::GetScrollY();
    const float view_height = ImGui::GetWindowHeight();
    const float scroll_max = std::max(content_height - view_height, 0.0f);
    // A view that was at the end and has not been scrolled since is still at the end, also when it
    // became shorter (the window resized, the footer or a card grew) and so has more to scroll.
    ImGuiStorage *storage = ImGui::GetStateStorage();
    const ImGuiID at_end_id = ImGui::GetID("at-end"), scroll_id = ImGui::GetID("last-scroll");
    bool at_end =
        scroll >= ImGui::GetScrollMaxY() - 1.0f ||
        (storage->GetBool(at_end_id) && std::fabs(scroll - storage->GetFloat(scroll_id, -2.0f)) < 1.0f);
    const std::optional<std::size_t> current = current_match(view.search_match, matches.size());
    float scroll_next = scroll; // where the view is in the next frame, unless the user scrolls
    const std::optional<float> key_scroll = has_focus(area_id) && !ImGui::GetIO().WantTextInput
                                                ? scroll_for_keys(scroll, view_height, scroll_max)
                                                : std::nullopt;
    if (key_scroll) {
        // The keys move the view like the wheel does: away from the end it stays where they put it.
        scroll_next = *key_scroll;
        at_end = scroll_next >= scroll_max - 1.0f;
        ImGui::SetScrollY(scroll_next);
        request_frame_within(std::chrono::milliseconds(0));
    } else if (centre_match && current) {
        const SearchMatch &m = matches[*current];
        const std::size_t p = m.paragraph;
        float middle = (tops[p] + tops[p + 1] - kRowSpace) / 2;
        if (tops[p + 1] - kRowSpace - tops[p] > view_height) {
            // A paragraph taller than the view: its middle may be far from the match, so the
            // match's line is centred instead.
            const std::vector<RowSpan> &rows = view.layout.rows[p];
            std::size_t line = 0;
            while (line + 1 < rows.size() && rows[line + 1].begin <= m.begin)
                ++line;
            middle = tops[p] + (static_cast<float>(line) + 0.5f) * kLineHeight;
        }
        ImGui::SetScrollY(std::max(0.0f, std::round(middle - view_height / 2)));
        request_frame_within(std::chrono::milliseconds(0));
    } else if (transcribing && !current && at_end && content_height - view_height > scroll + 0.5f) {
        // At the end while the file is heard: the end stays in view as the text grows. A user who
        // scrolled up is left where they are until they come back to the end.
        scroll_next = content_height - view_height;
        ImGui::SetScrollY(scroll_next);
        request_frame_within(std::chrono::milliseconds(0));
    }
    storage->SetBool(at_end_id, at_end);
    storage->SetFloat(scroll_id, scroll_next);

    // --- selecting with the mouse, over the whole content (also the rows that are not drawn)
    const ImVec2 content = ImGui::GetCursorScreenPos();      // the content's top-left, scrolled
    const ImVec2 origin(content.x + column.left, content.y); // the rows' top-left
    const float text_x = kTimeWidth + gap;
    ImGui::InvisibleButton("text", ImVec2(width, content_height));
    select_with_mouse(view.selection, view.layout, job, text_font, ImVec2(origin.x + text_x, origin.y),
                      ImGui::GetWindowPos().y, view_height);
    const auto [select_from, select_to] = ordered_selection(view.selection, job);
    if (select_from != select_to && !ImGui::GetIO().WantTextInput && ImGui::GetIO().KeyCtrl &&
        ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_C), false))
        ImGui::SetClipboardText(selected_text(job.paragraphs, select_from, select_to).c_str());

    // --- the rows in view
    ImDrawList *painter = ImGui::GetWindowDrawList();
    const ImVec2 clip_min = ImGui::GetWindowPos();
    const RowPaint rp{painter,     text_font, time_font, palette, clip_min.y, clip_min.y + view_height,
                      select_from, select_to};
    const std::size_t count = job.paragraphs.size();
    std::size_t i =
        static_cast<std::size_t>(std::upper_bound(tops.begin() + 1, tops.end(), scroll) - (tops.begin() + 1));
    for (; i < count && tops[i] < scroll + view_height; ++i) {
        const auto first =
            std::lower_bound(matches.begin(), matches.end(), i,
                             [](const SearchMatch &m, std::size_t p) { return m.paragraph < p; });
        auto last = first;
        while (last != matches.end() && last->paragraph == i)
            ++last;
        const SearchMatch *cur = current && matches[*current].paragraph == i ? &matches[*current] : nullptr;
        paint_row(rp, ImVec2(origin.x, origin.y + tops[i]), i, job.paragraphs[i], view.layout.rows[i],
                  matches.data() + (first - matches.begin()), matches.data() + (last - matches.begin()), cur,
                  text_x);
    }
    if (transcribing)
        paint_dots(painter, ImVec2(origin.x, origin.y + tops.back()), palette, ImGui::GetTime());
    ImGui::EndChild();
}

} // namespace parlowen
