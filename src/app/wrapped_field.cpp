#include "app/wrapped_field.h"

#include "app/feedback_send.h"

#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>
#include <utility>

namespace parlowen {

namespace {

// What the field's edits need to know: the text, what keeps it, how lines fit and the limit.
struct FieldEdit {
    std::string *text = nullptr;
    WrappedField *field = nullptr;
    const LineFit *fit = nullptr;
    std::size_t limit = 0;
};

// Wraps the text anew after each edit, and whenever the field's width changed: the edited text
// less the field's own line breaks is the text, kept within its length (what an edit puts in
// beyond the limit is taken out again), and the field shows it wrapped, with the cursor where it
// was in the text.
int rewrap(ImGuiInputTextCallbackData *data) {
    if (data->EventFlag != ImGuiInputTextFlags_CallbackAlways)
        return 0;
    FieldEdit &edit = *static_cast<FieldEdit *>(data->UserData);
    WrappedField &field = *edit.field;
    const std::string_view edited(data->Buf, static_cast<std::size_t>(data->BufTextLen));
    // (field.shown still holds the text as the last frame left it; the field writes it back after
    // this frame's edits.)
    const WrappedNote before{field.shown, field.soft};
    std::size_t cursor = static_cast<std::size_t>(data->CursorPos);
    std::string text = unwrap_note(before, edited, cursor);
    // Backspace or Delete at a wrapped line's end took only the field's own break: it takes the
    // character before it (Backspace) or after it (Delete) from the text instead.
    if (edited.size() < before.shown.size() && text == *edit.text) {
        const bool forward = ImGui::IsKeyDown(ImGui::GetKeyIndex(ImGuiKey_Delete));
        std::size_t from = cursor, to = cursor;
        if (forward && to < text.size()) {
            ++to;
            while (to < text.size() && (static_cast<unsigned char>(text[to]) & 0xC0) == 0x80)
                ++to;
        } else if (!forward && from > 0) {
            --from;
            while (from > 0 && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80)
                --from;
        }
        text.erase(from, to - from);
        cursor = from;
    }
    const TextCut cut = note_overflow(text, cursor, edit.limit);
    if (cut.length > 0) {
        text.erase(cut.offset, cut.length);
        if (cursor > cut.offset)
            cursor = cut.offset + (cursor - cut.offset >= cut.length ? cursor - cut.offset - cut.length : 0);
    }
    WrappedNote wrapped = wrap_note(text, *edit.fit);
    *edit.text = std::move(text);
    field.soft = std::move(wrapped.soft);
    if (wrapped.shown != edited) {
        const int at = static_cast<int>(shown_offset(WrappedNote{{}, field.soft}, cursor));
        data->DeleteChars(0, data->BufTextLen);
        data->InsertChars(0, wrapped.shown.c_str(), wrapped.shown.c_str() + wrapped.shown.size());
        data->CursorPos = data->SelectionStart = data->SelectionEnd = at;
    }
    return 0;
}

// The length of the beginning of `line` that fits `width` in `font` at its size (see LineFit).
std::size_t fitting_length(ImFont *font, float width, std::string_view line) {
    const char *begin = line.data(), *end = line.data() + line.size();
    if (font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, begin, end).x <= width)
        return line.size();
    const char *cut = font->CalcWordWrapPositionA(1.0f, begin, end, width);
    if (cut <= begin)
        return 0; // one character, whatever the width
    while (cut < end && *cut == ' ')
        ++cut;
    return static_cast<std::size_t>(cut - begin);
}

LineFit line_fit(float wrap_width) {
    ImFont *font = ImGui::GetFont();
    return [font, wrap_width](std::string_view line) { return fitting_length(font, wrap_width, line); };
}

} // namespace

int wrap_field(WrappedField &field, const std::string &text, float wrap_width) {
    // The field reads its text when it takes the keyboard; until then the text follows `text`.
    if (!field.editing) {
        WrappedNote wrapped = wrap_note(text, line_fit(wrap_width));
        field.shown = std::move(wrapped.shown);
        field.soft = std::move(wrapped.soft);
    }
    return 1 + static_cast<int>(std::count(field.shown.begin(), field.shown.end(), '\n'));
}

bool wrapped_text_field(const char *id, std::string &text, WrappedField &field, ImVec2 size, float wrap_width,
                        std::size_t limit, ImGuiInputTextFlags flags) {
    const LineFit fit = line_fit(wrap_width);
    FieldEdit edit{&text, &field, &fit, limit};
    const bool read_only = (flags & ImGuiInputTextFlags_ReadOnly) != 0;
    ImGui::InputTextMultiline(id, &field.shown, size,
                              flags | ImGuiInputTextFlags_NoHorizontalScroll |
                                  (read_only ? 0 : ImGuiInputTextFlags_CallbackAlways),
                              read_only ? nullptr : rewrap, read_only ? nullptr : &edit);
    field.editing = ImGui::IsItemActive();
    return field.editing;
}

} // namespace parlowen
