#pragma once
// A multi-line text field whose lines wrap at its width: the feedback note and a paragraph being
// corrected. Dear ImGui's multi-line field only scrolls sideways, so the field is given the text
// with line breaks of its own (soft breaks) at the width, which are taken out again after every
// edit. GUI thread, inside a frame.

#include <imgui.h>

#include <cstddef>
#include <string>
#include <vector>

namespace parlowen {

// What the field keeps between frames beside the text itself.
struct WrappedField {
    std::string shown;             // the text with the soft breaks, as the field holds it
    std::vector<std::size_t> soft; // offsets in `shown` of the soft breaks
    bool editing = false;          // the field had the keyboard at the end of the last frame
};

// Brings `field.shown` up to `text` wrapped at `wrap_width` in the current font, unless the field
// is being edited (then the field holds the text). Gives the number of lines it shows.
int wrap_field(WrappedField &field, const std::string &text, float wrap_width);

// The field `id` of `size` at the layout cursor over `text`, kept to at most `limit` characters:
// each edit goes into `text` and is wrapped again at `wrap_width`. `flags` add to the field's own
// (a read-only field, say). Gives whether the field has the keyboard.
bool wrapped_text_field(const char *id, std::string &text, WrappedField &field, ImVec2 size, float wrap_width,
                        std::size_t limit, ImGuiInputTextFlags flags = 0);

} // namespace parlowen
