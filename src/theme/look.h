#pragma once
// The look of the window: Dear ImGui's style for each theme, the fonts, and the choice of theme.
// Everything here runs on the GUI thread, install_look aside.

#include "theme/palette.h"
#include "util/font_face.h"

#include <imgui.h>

#include <optional>
#include <string_view>
#include <vector>

namespace parlowen {

inline ImU32 to_u32(Color c) {
    return IM_COL32(c.r, c.g, c.b, c.a);
}

// --- theme ----------------------------------------------------------------------------------

// The theme in effect: the "--theme" preference when there is one, else the desktop's scheme.
Theme choose_theme(std::optional<Theme> preference, bool desktop_prefers_dark);

// Makes `theme`'s style Dear ImGui's style. Dear ImGui keeps one style, so both are prepared by
// install_look and the whole style is swapped, only when the theme differs from the last call.
void use_theme(Theme theme);

// The prepared style of `theme` (install_look must have run).
const ImGuiStyle &style_for(Theme theme);

// --- fonts ----------------------------------------------------------------------------------

enum class FontFamily { Proportional, Semibold };

// The text styles of the window, in points.
inline constexpr float kSmallTextSize = 12.0f;
inline constexpr float kBodyTextSize = 14.5f;
inline constexpr float kButtonTextSize = 14.5f;
inline constexpr float kHeadingTextSize = 20.0f;

// Every size the window draws text at; each is baked once per family.
inline constexpr float kBakedTextSizes[] = {12.0f, 12.5f, 13.5f, 14.5f, 15.0f, 15.5f, 16.0f, 20.0f};

// The baked font of `family` nearest to `size`. Before install_look, the current font.
ImFont *font_for(float size, FontFamily family = FontFamily::Proportional);

// Registers text that is about to be drawn, so that characters outside the always-baked ranges
// (CJK and other scripts in transcripts, file names, language names) get into the atlas before
// the next frame. With `font` (one from font_for) they are baked into that font alone, which keeps
// long transcripts from filling every size; without, into every size of both families. Cheap
// for text that is all ASCII or already known.
void note_text_for_fonts(std::string_view text, const ImFont *font = nullptr);

// Between frames (after rendering one, before starting the next): rebuilds the font atlas when new
// characters were noted. True when it did, and the renderer must upload the font texture again.
bool rebuild_fonts_if_needed();

struct FontAtlasStats {
    double build_ms = 0; // the last build
    int width = 0, height = 0;
    int glyphs = 0; // over all baked fonts
    int builds = 0;
};
FontAtlasStats font_atlas_stats();

// --- installation ---------------------------------------------------------------------------

// Pixels per point of the window's display, set before install_look: fonts are rasterised at
// their final pixel size and their metrics kept in points, so text is sharp at any scale.
void set_font_pixel_scale(float pixels_per_point);

// After the window moved to a display of another scale: the fonts are baked again at their new
// pixel size between frames (rebuild_fonts_if_needed). GUI thread, after install_look.
void change_font_pixel_scale(float pixels_per_point);

// Prepares the light and dark styles and bakes the fonts from `faces` (the platform finds them).
// On the current Dear ImGui context, once, before the first frame; use_theme then picks the style.
// It may run on another thread while the GUI thread leaves the look and the font atlas alone (the
// window bakes its fonts while its OpenGL context is made), provided it is joined before either
// is used.
void install_look(const FontFaces &faces);

} // namespace parlowen
