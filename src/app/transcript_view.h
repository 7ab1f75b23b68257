#pragma once
// The scrolling part of the transcript panel: one row per paragraph with its start time, the
// search highlights, the dots while the file is being heard, and the scrolling rules (a position
// per file, following the end while the file is heard, centring the current match on request).
// GUI thread only, inside a frame.

#include "app/app.h"
#include "app/transcript_actions.h"
#include "theme/palette.h"

#include <imgui.h>

#include <optional>
#include <string_view>
#include <vector>

namespace parlowen {

// The lines `text` takes in `font` at its own size when wrapped at `width`, as Dear ImGui wraps
// text: at word ends where it can, inside a word that is wider than a line, and at line feeds.
// The blanks after a wrap start no line. Appends to `rows`; an empty text gives one empty line.
void wrap_rows(ImFont *font, std::string_view text, float width, std::vector<RowSpan> &rows);

// Where the rows go in an area `area_width` wide: the time column and the text beside it make a
// block no wider than a readable line of `line_chars` characters of `char_width` (and the area),
// centred in the area. `gap` lies between the time column and the text.
struct TranscriptColumn {
    float left = 0;       // the block's left edge, from the area's
    float wrap_width = 0; // the text's width
};
TranscriptColumn transcript_column(float area_width, float gap, float char_width, int line_chars = 80);

// Draws the paragraphs of `job` (which has at least one) in an area of `size` at the layout
// cursor, with `matches` highlighted and the paragraph `heard` (the one being played) marked and
// kept in view unless the user scrolled away a moment ago. Reads and clears scroll_to_match and
// reveal_paragraph; the paragraph being corrected is a field in its place, which takes what is
// typed. What the user asked for with the mouse and the keys goes into `asked`.
void draw_transcript_view(App &app, const Job &job, const std::vector<SearchMatch> &matches,
                          const Palette &palette, ImVec2 size, std::optional<std::size_t> heard,
                          TranscriptRequests &asked);

} // namespace parlowen
