// The drawing helpers.
//
// Index:
//   item helpers  - space, id and click sensing the way Dear ImGui's own widgets do it
//   text size and cursor
//   buttons       - icon, tool, primary, secondary, link
//   labels        - section heading, separator, elided and centred text
//   progress bar

// Dear ImGui's vector operators, wanted by its internal header; defined before any include of it.
#define IMGUI_DEFINE_MATH_OPERATORS
#include "theme/widgets.h"

#include "theme/animator.h"
#include "theme/context_state.h"
#include "theme/focus.h"
#include "util/unicode.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

namespace parlowen {

namespace {

// One of the sizes in kBakedTextSizes, so font_for has a font baked at exactly this size. Keep it
// in step with that list.
constexpr float kLinkTextSize = 12.5f;
constexpr float kButtonPaddingX = 12.0f; // inner space of buttons
constexpr float kButtonPaddingY = 6.0f;
// elided_text reserves room for this same character through its code point 0x2026, so the two have
// to change together.
constexpr const char *kEllipsis = "\xE2\x80\xA6"; // U+2026

// --- item helpers ---------------------------------------------------------------------------

struct Item {
    bool visible = false; // false: the window skips items (collapsed or clipped out)
    ImGuiID id = 0;
    ImRect rect;
    bool hovered = false, held = false, pressed = false;
};

// Registers a visible item in the keyboard's focus order; Space or Enter on it count as a click.
void take_keyboard(Item &item, float rounding) {
    // The keyboard can add a press but never clears one that the mouse made, so this runs after
    // clickable_item. An item that is not visible is not offered to focus_control at all.
    if (item.visible && focus_control(item.id, item.rect.Min, item.rect.Max, rounding).activated)
        item.pressed = true;
}

// Reads the flags in effect at the moment of the call, so the answer depends on which
// BeginDisabled blocks are open around the widget.
bool ui_enabled() {
    return (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) == 0;
}

// Takes `size` at the layout cursor and senses clicks on it, like ImGui::InvisibleButton.
Item clickable_item(ImGuiID id, ImVec2 size) {
    Item item;
    ImGuiWindow *window = ImGui::GetCurrentWindow();
    if (window->SkipItems)
        return item;
    item.id = id;
    // The rectangle is taken before ItemSize, which moves the layout cursor past the item.
    item.rect = ImRect(window->DC.CursorPos, window->DC.CursorPos + size);
    ImGui::ItemSize(size);
    // A clipped item has already taken its space by now, so scrolling it out of view does not
    // shift what follows. Its `visible` stays false and the callers stop there.
    if (!ImGui::ItemAdd(item.rect, id))
        return item;
    item.visible = true;
    item.pressed = ImGui::ButtonBehavior(item.rect, id, &item.hovered, &item.held);
    return item;
}

ImGuiID id_of(const char *label) {
    // The whole label is hashed together with the window's id stack, the part after "##" included,
    // so two buttons with the same shown text can still have different ids.
    return ImGui::GetCurrentWindow()->GetID(label);
}

// The shown part of a label: everything before "##".
std::string_view shown_text(const char *label) {
    return std::string_view(label, static_cast<std::size_t>(ImGui::FindRenderedTextEnd(label) - label));
}

// Both ends of the text are passed on, so the view needs no terminating zero. The font's own size
// is used, the same one text_size measures with, so measured and painted text agree.
void paint(ImDrawList *painter, ImFont *font, ImVec2 pos, Color color, std::string_view text) {
    painter->AddText(font, font->FontSize, pos, to_u32(color), text.data(), text.data() + text.size());
}

// A filled, optionally outlined rounded button with its label centred.
Response plain_button(const char *label, ImFont *font, ImVec2 min_size, float rounding, Color fill,
                      std::optional<Color> outline, Color text_color, bool clickable,
                      std::optional<Color> hover_fill = std::nullopt) {
    const std::string_view text = shown_text(label);
    // Noted before the visibility test, so a button that is clipped this frame still has its
    // characters asked for.
    note_text_for_fonts(text, font);
    const ImVec2 label_size = text_size(font, text);
    // The minimum size wins until the label with its padding outgrows it. A label 60 wide needs 60
    // + 2 * 12 = 84: a minimum of 120 gives 120, a minimum of 0 gives 84.
    const ImVec2 size(std::max(min_size.x, label_size.x + 2 * kButtonPaddingX),
                      std::max(min_size.y, label_size.y + 2 * kButtonPaddingY));
    Item item = clickable_item(id_of(label), size);
    if (!item.visible)
        return {};
    // A button that cannot be clicked stays out of the keyboard's focus order.
    if (clickable && ui_enabled())
        take_keyboard(item, rounding);
    ImDrawList *painter = ImGui::GetWindowDrawList();
    // Without a `hover_fill` the fill is the same under the pointer; primary_button relies on
    // this.
    const bool lit = hover_fill && item.hovered && clickable && ui_enabled();
    painter->AddRectFilled(item.rect.Min, item.rect.Max, to_u32(lit ? *hover_fill : fill), rounding);
    if (outline)
        painter->AddRect(item.rect.Min, item.rect.Max, to_u32(*outline), rounding, 0, 1.0f);
    paint(painter, font, item.rect.GetCenter() - label_size * 0.5f, text_color, text);
    hand_cursor_when(item.hovered && clickable);
    // The click is held back from an unclickable button here, while hovering is reported as it was
    // sensed.
    return {item.pressed && clickable, item.hovered};
}

// Typing into an open list: the characters typed within a second of each other make the text
// that the list's highlight `row` jumps to. Space is left out: it chooses the highlighted entry.
// True when the highlight moved.
bool type_into_list(ImGuiID list, const std::vector<std::string_view> &entries, bool appearing, int &row) {
    struct Typed {
        ImGuiID list = 0;
        std::string text;
        // So far in the past that the first use counts as a pause of more than a second and starts
        // with empty text.
        double at = -1e9;
    };
    Typed &typed = context_state<Typed>(); // one list is open at a time
    const ImGuiIO &io = ImGui::GetIO();
    const double now = ImGui::GetTime();
    // With "s" typed at 10.0 s and "p" at 10.8 s the text is "sp"; a letter at 12.0 s comes 1.2 s
    // later and begins a new text. A list that has just appeared, or another list, also starts
    // afresh.
    if (appearing || typed.list != list || now - typed.at > 1.0)
        typed = Typed{list, {}, now};
    bool added = false;
    for (const ImWchar c : io.InputQueueCharacters) {
        // Drops space and the control characters below it, and delete, none of which can be part
        // of a search.
        if (c <= ' ' || c == 0x7F)
            continue;
        append_utf8(typed.text, c);
        added = true;
    }
    // Without new characters the stored text must not be matched again, or it would pull the
    // highlight back after Up or Down moved it.
    if (!added)
        return false;
    typed.at = now;
    const auto hit = type_ahead(entries, typed.text, row >= 0 ? std::optional<std::size_t>(row) : std::nullopt);
    if (!hit)
        return false;
    // A match counts even when it is the row already highlighted; drop_down then scrolls that row
    // into view.
    row = static_cast<int>(*hit);
    return true;
}

} // namespace

// --- text size and cursor -------------------------------------------------------------------

ImVec2 text_size(ImFont *font, std::string_view text) {
    // FLT_MAX sets no width to stop at and the wrap width of 0 turns wrapping off, so the text is
    // measured in full.
    return font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
}

void hand_cursor_when(bool hovered) {
    // Nothing is set when the pointer is elsewhere, because that would overwrite the cursor
    // another widget chose in the same frame.
    if (hovered)
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
}

// --- buttons --------------------------------------------------------------------------------

Response icon_button(const char *id, Icon icon, const Palette &palette) {
    constexpr float kSide = 28.0f;
    Item item = clickable_item(id_of(id), ImVec2(kSide, kSide));
    if (!item.visible)
        return {};
    // A rounding of half the side makes the focus ring a circle that matches the hover disc.
    take_keyboard(item, kSide / 2);
    const bool lit = item.hovered || keyboard_focus_on(item.id);
    // The fade is kept under the item's id. It drives the coverage of the disc alone; the icon's
    // colour below switches at once with `lit`.
    const float h = animate_bool(item.id, lit, kHoverFade);
    ImDrawList *painter = ImGui::GetWindowDrawList();
    const ImVec2 center = item.rect.GetCenter();
    if (h > 0) {
        painter->AddCircleFilled(center, kSide / 2, to_u32(faded(palette.control_fill, h)));
    }
    draw_icon(painter, center, icon, lit ? palette.text : palette.text_muted);
    hand_cursor_when(item.hovered);
    return {item.pressed, item.hovered};
}

Response tool_button(const char *label, Icon icon, const Palette &palette) {
    const std::string_view text = shown_text(label);
    ImFont *font = font_for(kButtonTextSize);
    note_text_for_fonts(text, font);
    const ImVec2 label_size = text_size(font, text);
    // The 48 extra points are the 34 before the text, which hold the icon centred at 20, and 14
    // after it. A label 60 wide gives a button 108 wide with its text from 34 to 94.
    Item item = clickable_item(id_of(label), ImVec2(label_size.x + 48.0f, 32.0f));
    if (!item.visible)
        return {};
    const bool enabled = ui_enabled();
    if (enabled)
        take_keyboard(item, 8.0f);
    ImDrawList *painter = ImGui::GetWindowDrawList();
    const ImRect &r = item.rect;
    painter->AddRectFilled(
        r.Min, r.Max, to_u32(item.hovered && enabled ? palette.button_hover : palette.button_fill), 8.0f);
    painter->AddRect(r.Min, r.Max, to_u32(palette.border), 8.0f, 0, 1.0f);
    const float mid = (r.Min.y + r.Max.y) / 2;
    draw_icon(painter, ImVec2(r.Min.x + 20.0f, mid), icon,
              enabled ? palette.accent_text : palette.text_muted);
    paint(painter, font, ImVec2(r.Min.x + 34.0f, mid - label_size.y / 2),
          enabled ? palette.text : palette.text_muted, text);
    hand_cursor_when(item.hovered && enabled);
    return {item.pressed && enabled, item.hovered};
}

Response primary_button(const char *label, const Palette &palette, bool active, float min_width) {
    // `active` is also passed as `clickable`, so an inactive button gets no focus, hand cursor or
    // click. There is no hover fill, so an active one answers the pointer with the cursor alone.
    return plain_button(label, font_for(15.0f, FontFamily::Semibold), ImVec2(min_width, 40.0f), 10.0f,
                        active ? palette.accent : palette.control_fill, std::nullopt,
                        active ? palette.on_accent : palette.text_muted, active);
}

Response secondary_button(const char *label, const Palette &palette) {
    // Read once here because plain_button picks no text colour itself; the same value decides
    // whether it can be clicked.
    const bool enabled = ui_enabled();
    return plain_button(label, font_for(kButtonTextSize), ImVec2(0.0f, 32.0f), 8.0f, palette.button_fill,
                        palette.border, enabled ? palette.text : palette.text_muted, enabled,
                        palette.button_hover);
}

Response link_button(const char *text, Color color) {
    const std::string_view shown = shown_text(text);
    ImFont *font = font_for(kLinkTextSize);
    note_text_for_fonts(shown, font);
    // The item is exactly as large as the text, without padding, so the clickable area ends where
    // the letters' line box ends.
    const ImVec2 size = text_size(font, shown);
    Item item = clickable_item(id_of(text), size);
    if (!item.visible)
        return {};
    // The ring keeps two points clear of the text.
    if (focus_control(item.id, item.rect.Min - ImVec2(2, 2), item.rect.Max + ImVec2(2, 2), 4.0f).activated)
        item.pressed = true;
    ImDrawList *painter = ImGui::GetWindowDrawList();
    paint(painter, font, item.rect.Min, color, shown);
    if (item.hovered) {
        // One point above the bottom edge, so that the underline stays inside the item's own
        // rectangle.
        const float y = item.rect.Max.y - 1.0f;
        painter->AddLine(ImVec2(item.rect.Min.x, y), ImVec2(item.rect.Max.x, y), to_u32(color), 1.0f);
    }
    hand_cursor_when(item.hovered);
    return {item.pressed, item.hovered};
}

// --- labels ---------------------------------------------------------------------------------

void section_heading(std::string_view text, Color color) {
    ImFont *font = font_for(12.5f, FontFamily::Semibold);
    note_text_for_fonts(text, font);
    // The text goes through Dear ImGui's own text item, which takes the layout space itself. The
    // pushed font and colour have to be popped before returning, or later widgets would inherit
    // them.
    ImGui::PushFont(font);
    ImGui::PushStyleColor(ImGuiCol_Text, to_u32(color));
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

void separator(Color color) {
    ImGuiWindow *window = ImGui::GetCurrentWindow();
    if (window->SkipItems)
        return;
    // The available width can be negative in a cramped window; it then counts as 0.
    const ImVec2 size(std::max(ImGui::GetContentRegionAvail().x, 0.0f), 1.0f);
    const ImRect rect(window->DC.CursorPos, window->DC.CursorPos + size);
    ImGui::ItemSize(size);
    // The id 0 makes it an item that takes space but cannot be interacted with.
    if (ImGui::ItemAdd(rect, 0))
        window->DrawList->AddRectFilled(rect.Min, rect.Max, to_u32(color));
}

void paint_outlined(ImDrawList *painter, ImVec2 min, ImVec2 max, Color fill, Color outline, float rounding,
                    float width) {
    // Rounded before both the fill and the outline are drawn, so that they share the same
    // whole-point edges.
    min = ImVec2(std::round(min.x), std::round(min.y));
    max = ImVec2(std::round(max.x), std::round(max.y));
    painter->AddRectFilled(min, max, to_u32(fill), rounding);
    // Dear ImGui's stroke is centred half a point inside the rectangle. Width 1 needs no inset;
    // width 3 gets an inset of 1, so its centre lies 1.5 inside and it covers 0 to 3 from the
    // edge.
    const float inset = std::max(width - 1.0f, 0.0f) / 2;
    painter->AddRect(ImVec2(min.x + inset, min.y + inset), ImVec2(max.x - inset, max.y - inset),
                     to_u32(outline), rounding, 0, width);
}

std::optional<std::size_t> drop_down(const char *id, std::string_view shown,
                                     const std::vector<std::string_view> &entries,
                                     std::optional<std::size_t> selected, float width, bool enabled,
                                     const Palette &palette) {
    constexpr float kHeight = 32.0f, kRow = 32.0f, kListPad = 6.0f, kMaxList = 320.0f;
    ImGuiWindow *window = ImGui::GetCurrentWindow();
    if (window->SkipItems)
        return std::nullopt;
    // This painter, and the storage below, belong to the window that holds the box. They are
    // fetched now because the list becomes the current window once BeginCombo opens it.
    ImDrawList *painter = window->DrawList;
    ImFont *font = font_for(kBodyTextSize);
    note_text_for_fonts(shown, font);
    const ImVec2 min = window->DC.CursorPos;
    const ImVec2 max(min.x + width, min.y + kHeight);

    // Space or Enter on the focused box opens the list; there Up and Down move a highlight, and
    // Space or Enter choose the highlighted entry.
    const ImGuiID box_id = window->GetID(id);
    // It must equal the id BeginCombo computes, since OpenPopupEx below opens the popup by this id
    // and BeginCombo then has to find it open.
    const ImGuiID popup_id = ImHashStr("##ComboPopup", 0, box_id); // as Dear ImGui's combo names it
    // The highlighted row is kept under its own key derived from the box, so each box in the
    // window has a separate one.
    const ImGuiID row_key = ImHashStr("keyboard-row", 0, box_id);
    ImGuiStorage *storage = window->DC.StateStorage;
    const FocusKeys &keys = focus_keys();
    // A disabled box is left out of the focus order by the first test. The popup test keeps Space
    // or Enter, which choose an entry while the list is open, from opening it again.
    if (enabled && focus_control(box_id, min, max, 8.0f).activated && !ImGui::IsPopupOpen(popup_id, 0))
        ImGui::OpenPopupEx(popup_id);

    // Dear ImGui's combo does the opening, placing and closing; the box and the rows are ours.
    const ImU32 none = IM_COL32(0, 0, 0, 0);
    // Pushed whether or not the box is enabled, so that the EndDisabled at the end has its partner
    // on every path from here.
    ImGui::BeginDisabled(!enabled);
    // The combo's own frame is made invisible because paint_outlined draws the box over the same
    // area afterwards.
    ImGui::PushStyleColor(ImGuiCol_FrameBg, none);
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, none);
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, none);
    ImGui::PushStyleColor(ImGuiCol_Border, none);
    ImGui::PushStyleColor(ImGuiCol_PopupBg, to_u32(palette.surface));
    // Dear ImGui makes the frame as high as the font plus twice this padding. A font of 14 gets
    // (32 - 14) / 2 = 9, and 14 + 18 = 32, so the clickable frame matches the painted box.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, (kHeight - ImGui::GetFontSize()) / 2));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(kListPad, kListPad));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_PopupBorderSize, 1.0f);
    ImGui::SetNextItemWidth(width);
    // The list opens below the box: no taller than the room between the box and the window's
    // bottom (less the margin Dear ImGui keeps there), so that it never flips above the box.
    const float room = std::floor(ImGui::GetIO().DisplaySize.y - ImGui::GetStyle().DisplaySafeAreaPadding.y - max.y);
    // The lower limit is 2 * (32 + 6) = 76, two rows with the padding above and below. A room of
    // 200 allows 200, a room of 900 is cut to 320.
    ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0),
                                        ImVec2(width, std::clamp(room, 2 * (kRow + kListPad), kMaxList)));
    const bool open = ImGui::BeginCombo(id, "", ImGuiComboFlags_NoArrowButton);
    // `open` is tested first, because with the list open the last item is no longer the box.
    const bool hovered = enabled && !open && ImGui::IsItemHovered();
    // The list has already begun with these values, so they can go now and do not leak into the
    // rows. The counts must match the pushes above.
    ImGui::PopStyleVar(4);
    ImGui::PopStyleColor(5);

    const bool lit = open || hovered;
    paint_outlined(painter, min, max, lit ? palette.button_hover : palette.button_fill,
                   lit ? palette.accent : palette.border, 8.0f, 1.0f);
    const Color text_color = enabled ? palette.text : palette.text_muted;
    // Of a box 200 wide, 12 go to the left padding and 36 to the arrow, leaving 152 for the text.
    // The arrow is centred 18 from the right edge, in the middle of its share.
    const TextLayout layout = elided_text(shown, font, text_color, width - kButtonPaddingX - 36.0f);
    paint_text(painter, ImVec2(min.x + kButtonPaddingX, std::round(min.y + (kHeight - layout.size.y) / 2)),
               layout);
    draw_icon(painter, ImVec2(max.x - 18.0f, (min.y + max.y) / 2), Icon::ChevronDown,
              lit ? palette.text : palette.text_muted);
    hand_cursor_when(hovered);

    std::optional<std::size_t> chosen;
    if (open) {
        ImGuiWindow *list = ImGui::GetCurrentWindow();
        // A soft dark shadow around the list, outside its edge, so that it stands off whatever
        // card it opens over (in the dark theme the card and the list share a fill).
        ImDrawList *list_painter = list->DrawList;
        // The list's own clip rectangle would cut off a shadow that lies outside its edge.
        list_painter->PushClipRectFullScreen();
        // Tells the palettes apart by their background: its red is 18 in the dark one and 245 in
        // the light one.
        const int alpha = palette.background.r < 128 ? 70 : 28;
        // Six outlines, each a point further out and fainter. The weights 6 down to 1 add up to
        // 21, so the alphas share out `alpha`: with 70 the innermost gets 20 and the outermost 3.
        // The 2 added to y moves the shadow down.
        for (int k = 1; k <= 6; ++k) {
            const float d = static_cast<float>(k);
            list_painter->AddRect(ImVec2(list->Pos.x - d, list->Pos.y - d + 2),
                                  ImVec2(list->Pos.x + list->Size.x + d, list->Pos.y + list->Size.y + d + 2),
                                  IM_COL32(0, 0, 0, alpha * (7 - k) / 21), 8.0f + d, 0, 1.0f);
        }
        list_painter->PopClipRect();
        const int count = static_cast<int>(entries.size());
        const bool appearing = ImGui::IsWindowAppearing(); // the key that opened it chooses nothing
        // Each opening starts from the selected entry, not from the row the highlight was left on
        // last time.
        if (appearing)
            storage->SetInt(row_key, selected ? static_cast<int>(*selected) : 0);
        const int moved = keys.down - keys.up;
        // The highlight stops at both ends instead of wrapping: Down on the last of 5 rows stays
        // at 4. An empty list is handled apart, as the upper limit would be -1, below the lower
        // one.
        int row = count > 0 ? std::clamp(storage->GetInt(row_key) + moved, 0, count - 1) : 0;
        const bool jumped = type_into_list(box_id, entries, appearing, row);
        storage->SetInt(row_key, row);
        if (keys.activate > 0 && count > 0 && !appearing) {
            // Activating the entry that is already selected closes the list but reports no choice,
            // just as a click on it does.
            if (selected != static_cast<std::size_t>(row))
                chosen = static_cast<std::size_t>(row);
            ImGui::CloseCurrentPopup();
        }
        // Rows are clipped to the space inside the list's padding, so a scrolled row never shows in it.
        ImGui::PushClipRect(ImVec2(list->Pos.x, list->Pos.y + kListPad),
                            ImVec2(list->Pos.x + list->Size.x, list->Pos.y + list->Size.y - kListPad), true);
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
        ImGui::PushStyleColor(ImGuiCol_Header, to_u32(palette.accent));
        ImGui::PushStyleColor(ImGuiCol_HeaderHovered, to_u32(palette.button_hover));
        ImGui::PushStyleColor(ImGuiCol_HeaderActive, to_u32(palette.accent_soft));
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const bool is_selected = selected == i;
            // Made from the index, so that entries with the same text still have separate ids.
            const std::string row_id = "##row" + std::to_string(i);
            if (is_selected) { // the chosen row keeps its fill under the pointer
                ImGui::PushStyleColor(ImGuiCol_HeaderHovered, to_u32(palette.accent));
                ImGui::PushStyleColor(ImGuiCol_HeaderActive, to_u32(palette.accent));
            }
            if (ImGui::Selectable(row_id.c_str(), is_selected, 0, ImVec2(0, kRow)) && !is_selected)
                chosen = i;
            if (is_selected) {
                ImGui::PopStyleColor(2);
                ImGui::SetItemDefaultFocus();
            }
            const ImRect row_rect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
            // Scrolling happens only in a frame where the keyboard moved or matched the highlight;
            // doing it each frame would undo scrolling with the mouse wheel.
            if ((moved != 0 || jumped) && static_cast<int>(i) == row)
                ImGui::ScrollToBringRectIntoView(list, row_rect);
            // Painted after the Selectable and before the text, so it covers the row's fill but
            // not its letters. The selected row keeps its accent fill instead.
            if (static_cast<int>(i) == row && !is_selected)
                list_painter->AddRectFilled(row_rect.Min, row_rect.Max, to_u32(palette.button_hover));
            // Rows scrolled out of sight keep their place but skip the layout, which also means
            // their characters are not noted for the fonts until they show.
            if (ImGui::IsItemVisible()) {
                const TextLayout row_text =
                    elided_text(entries[i], font, is_selected ? palette.on_accent : palette.text,
                                width - 2 * kButtonPaddingX);
                const ImVec2 top = ImGui::GetItemRectMin();
                paint_text(list_painter,
                           ImVec2(top.x + kButtonPaddingX, std::round(top.y + (kRow - row_text.size.y) / 2)),
                           row_text);
            }
        }
        // These undo the pushes made before the loop; the two extra colours of the selected row
        // were popped inside it.
        ImGui::PopStyleColor(3);
        ImGui::PopStyleVar();
        ImGui::PopClipRect();
        // Tab takes the focus on, and the list goes with it.
        if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false) || keys.escape > 0 ||
            keys.tab > 0 || keys.back_tab > 0)
            ImGui::CloseCurrentPopup();
        // Called only when BeginCombo returned true, as Dear ImGui requires.
        ImGui::EndCombo();
    }
    ImGui::EndDisabled();
    return chosen;
}

std::optional<std::size_t> type_ahead(const std::vector<std::string_view> &entries, std::string_view typed,
                                      std::optional<std::size_t> current) {
    // Two ways of matching follow: a text made of one repeated letter steps through entries from
    // `current`, and other text is looked up as a prefix from the top. "aa" therefore steps
    // through the entries with "a", while "aac" finds "Aachen".
    const std::string prefix = lowercase_full(typed);
    if (prefix.empty())
        return std::nullopt;
    // Only the entry is lowercased here; `with` has to be in lower case already, as `prefix` and
    // `first` are.
    auto starts_with = [&](std::size_t i, std::string_view with) {
        return lowercase_full(entries[i]).starts_with(with);
    };
    // One letter typed more than once: step through the entries with that first letter.
    std::size_t pos = 0;
    // Moves `pos` past the first character, so from here on it is that character's length in
    // bytes. Letters outside ASCII are compared whole.
    decode_utf8(prefix, pos);
    const std::string_view first = std::string_view(prefix).substr(0, pos);
    // A single letter does not count as repeated, so it goes to the first match whatever `current`
    // is.
    bool repeated = prefix.size() > pos;
    for (std::size_t at = pos; repeated && at < prefix.size(); at += pos)
        repeated = std::string_view(prefix).substr(at, pos) == first;
    const std::size_t n = entries.size();
    if (repeated) {
        // From the entry after the current one when it already starts with the letter.
        const std::size_t start = current && *current < n && starts_with(*current, first) ? *current + 1 : 0;
        // With Spanish, Swedish and Swahili as the entries and "ss" typed, a current 0 starts at 1
        // and finds Swedish. A current 2 starts at 3, and 3 % 3 = 0 comes round to Spanish. With
        // no entries the loop does not run, so there is no division by zero.
        for (std::size_t k = 0; k < n; ++k)
            if (const std::size_t i = (start + k) % n; starts_with(i, first))
                return i;
        return std::nullopt;
    }
    for (std::size_t i = 0; i < n; ++i)
        if (starts_with(i, prefix))
            return i;
    return std::nullopt;
}

void release_text_field() {
    // Drops whichever item is active, without checking that it is a text field, so call it when
    // one is known to hold the keyboard.
    ImGui::ClearActiveID();
}

TextLayout elided_text(std::string_view text, ImFont *font, Color color, float max_width) {
    note_text_for_fonts(text, font);
    max_width = std::max(max_width, 1.0f);
    const std::size_t line_end = text.find('\n');
    const std::string_view line = text.substr(0, line_end);
    TextLayout out{font, std::string(line), text_size(font, line), color};
    // A text with a line break goes on to get an ellipsis even when its first line fits, because
    // the rest was cut.
    if (line_end == std::string_view::npos && out.size.x <= max_width)
        return out;
    // Keep as many characters as fit together with the ellipsis. Dear ImGui has no kerning, so
    // the width of a prefix is the sum of its advances.
    const float room = max_width - font->GetCharAdvance(0x2026);
    // With a `max_width` of 100 and an ellipsis 10 wide, 90 are left: 11 characters of 8 take 88,
    // and the twelfth would make 96. If the ellipsis alone is too wide, `room` is negative and no
    // character is kept.
    float width = 0.0f;
    std::size_t keep = 0, pos = 0;
    while (pos < line.size()) {
        std::size_t next = pos;
        const char32_t c = decode_utf8(line, next);
        // Characters above U+FFFF are counted with the advance of the replacement character
        // U+FFFD.
        width += font->GetCharAdvance(static_cast<ImWchar>(c <= 0xFFFF ? c : 0xFFFD));
        if (width > room)
            break;
        // Both move by whole characters, so the cut never falls inside a UTF-8 sequence.
        keep = pos = next;
    }
    out.text = std::string(line.substr(0, keep)) + kEllipsis;
    // Measured again from the final text, so the size includes the ellipsis.
    out.size = text_size(font, out.text);
    return out;
}

void paint_text(ImDrawList *painter, ImVec2 top_left, const TextLayout &layout) {
    paint(painter, layout.font, top_left, layout.color, layout.text);
}

Rect centered_text(ImDrawList *painter, ImVec2 center, std::string_view text, ImFont *font, Color color) {
    note_text_for_fonts(text, font);
    const ImVec2 size = text_size(font, text);
    // A text 40 x 16 centred on (100, 50) starts at (80, 42) and gives back the rectangle to (120,
    // 58).
    const ImVec2 min = center - size * 0.5f;
    paint(painter, font, min, color, text);
    return {min, min + size};
}

// --- progress bar ---------------------------------------------------------------------------

Span moving_segment(float x0, float x1, double time) {
    const double w = x1 - x0;
    // One pass takes 1 / 0.8 = 1.25 s, and `phase` is how far it has come, from 0 up to 1. The sum
    // is done in double so that a large `time` keeps its fraction.
    const double c = time * 0.8;
    const double phase = c - std::trunc(c);
    // The segment starts wholly left of the bar and leaves wholly at its right. From 0 to 100,
    // phase 0 puts it at -30 to 0, clipped to nothing, and phase 0.5 at 35 to 65.
    const double left = x0 - 0.3 * w + (w + 0.3 * w) * phase;
    return {static_cast<float>(std::max<double>(left, x0)),
            static_cast<float>(std::min<double>(left + 0.3 * w, x1))};
}

void progress_bar(ImDrawList *painter, Rect rect, std::optional<float> fraction, double time, Color fill,
                  Color track) {
    const float w = rect.max.x - rect.min.x;
    // Half the height, which rounds the ends fully: a bar 6 high gets a radius of 3.
    const float radius = std::clamp(std::round((rect.max.y - rect.min.y) / 2), 0.0f, 255.0f);
    painter->AddRectFilled(rect.min, rect.max, to_u32(track), radius);
    // Starts as an empty span at the left edge; a known fraction moves just its right end. In a
    // bar 200 wide, 0.25 fills 50, and values outside 0 to 1 are clamped.
    Span part{rect.min.x, rect.min.x};
    if (fraction)
        part.right = rect.min.x + std::clamp(*fraction, 0.0f, 1.0f) * w;
    else
        part = moving_segment(rect.min.x, rect.max.x, time);
    // Half a point or less is not painted, so an empty bar, or a segment just entering or leaving,
    // shows the track alone.
    if (part.right - part.left > 0.5f)
        painter->AddRectFilled(ImVec2(part.left, rect.min.y), ImVec2(part.right, rect.max.y), to_u32(fill),
                               radius);
}

} // namespace parlowen
