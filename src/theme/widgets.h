#pragma once
// The drawing helpers every panel uses. Widgets follow Dear ImGui's own pattern: they take space
// at the layout cursor, register as an item with an id (from their label; "text##id" keeps the id
// apart from the shown text) and give back what happened. Painters work in screen points.
// GUI thread only, inside a frame.

#include "theme/icons.h"
#include "theme/look.h"
#include "theme/palette.h"

#include <imgui.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parlowen {

struct Response {
    bool clicked = false;
    bool hovered = false;
};

struct Rect {
    ImVec2 min, max;
};

// The size of `text` on one line in `font`.
ImVec2 text_size(ImFont *font, std::string_view text);
inline float text_width(ImFont *font, std::string_view text) {
    return text_size(font, text).x;
}

// Clickable custom elements show the hand cursor while the pointer is over them.
void hand_cursor_when(bool hovered);

// A 28 x 28 clickable icon whose hover disc fades in and out over 0.12 s.
Response icon_button(const char *id, Icon icon, const Palette &palette);

// An outlined button with an icon and a label, (label width + 48) x 32.
Response tool_button(const char *label, Icon icon, const Palette &palette);

// The emphasised button: accent fill while active; an inactive one is greyed and never clicks.
Response primary_button(const char *label, const Palette &palette, bool active, float min_width);

// The plain button: outlined, button fill, at least 32 high; inside ImGui::BeginDisabled its text
// is muted and it never clicks.
Response secondary_button(const char *label, const Palette &palette);

// Text at 12.5 that acts as a button, underlined under the pointer.
Response link_button(const char *text, Color color);

// A label in semibold 12.5.
void section_heading(std::string_view text, Color color);

// A full-width line 1 point high.
void separator(Color color);

// A filled rounded rectangle with an outline `width` points wide inside its edge, so that a wider
// one does not spill over the neighbours. The corners are rounded to whole points, and a 1-point
// outline covers exactly the outermost column and row (Dear ImGui centres strokes half a point
// inside the rectangle already: one more half point would smear it over two half-strength rows).
void paint_outlined(ImDrawList *painter, ImVec2 min, ImVec2 max, Color fill, Color outline, float rounding,
                    float width);

// A drop-down box `width` x 32 showing `shown`, whose list (below it, at most 320 high, scrolling)
// holds `entries` with `selected` marked. Outlined in `border`, in `accent` under the pointer and
// while open; open, the whole box takes the open fill. Rows are 32 high; the chosen one has the
// selection fill with the text on it in `on_accent`. Escape closes the list. Typing the first
// letters of an entry's text moves the list's highlight to it. A disabled box does not open. Gives
// the index of the entry chosen this frame.
std::optional<std::size_t> drop_down(const char *id, std::string_view shown,
                                     const std::vector<std::string_view> &entries,
                                     std::optional<std::size_t> selected, float width, bool enabled,
                                     const Palette &palette);

// The entry that typing `typed` into an open list jumps to: the first whose text starts with it,
// ignoring letter case. Typing one letter again and again ("ss") goes on to the next entry that
// starts with that letter after `current`, round the end. Nothing when no entry fits.
std::optional<std::size_t> type_ahead(const std::vector<std::string_view> &entries, std::string_view typed,
                                      std::optional<std::size_t> current);

// Takes the keyboard from the text field that has it (the keyboard's focus moved on by Tab),
// without taking it from the window the field is in.
void release_text_field();

// A single line of text, laid out and ready to paint.
struct TextLayout {
    ImFont *font = nullptr;
    std::string text;
    ImVec2 size;
    Color color;
};

// Lays `text` out on one line no wider than `max_width` (at least 1), cut anywhere and ended with
// "…" when it does not fit. Only the first line of a text with line breaks is kept.
TextLayout elided_text(std::string_view text, ImFont *font, Color color, float max_width);

// Paints a laid-out line with its top-left corner at `top_left`.
void paint_text(ImDrawList *painter, ImVec2 top_left, const TextLayout &layout);

// Paints `text` (one line, no wrapping) centred on `center`; gives the rectangle it covers.
Rect centered_text(ImDrawList *painter, ImVec2 center, std::string_view text, ImFont *font, Color color);

// A pill-shaped bar: `fraction` of it filled, or, without one (no measurable progress), a segment
// 0.3 of its width that moves from left to right with `time` in seconds and starts again; the
// caller keeps frames coming while it moves.
void progress_bar(ImDrawList *painter, Rect rect, std::optional<float> fraction, double time, Color fill,
                  Color track);

// The moving segment of a bar without a fraction: its left and right edges at `time`, clipped to
// [x0, x1]. Exposed for the bar's callers and tests.
struct Span {
    float left, right;
};
Span moving_segment(float x0, float x1, double time);

} // namespace parlowen
