// The look of the window.
//
// Index:
//   styles - Dear ImGui's colours, rounding and spacing for each theme
//   theme  - the theme in effect and swapping the style when it changes
//   fonts  - finding the font files, the glyph ranges, baking and rebuilding the atlas
//   install_look

#include "theme/look.h"

#include "theme/context_state.h"
#include "theme/frames.h"
#include "util/unicode.h"

#include <imgui_freetype.h>

// The font files' vertical metrics, read with the TrueType reader Dear ImGui ships; its functions
// stay inside this file.
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <imstb_truetype.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

namespace parlowen {

namespace {

// --- styles ---------------------------------------------------------------------------------

ImVec4 to_vec4(Color c, float alpha = 1.0f) {
    return ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, alpha);
}

// Frames, buttons and headers stand for the toolkit widgets' interaction states: idle, under the
// pointer and pressed (an open combo box shows as hovered). Outlines cannot change per state in
// Dear ImGui, so every frame is outlined in the idle outline colour.
ImGuiStyle make_style(Theme theme) {
    const Palette &p = palette_for(theme);
    ImGuiStyle s;
    if (theme == Theme::Dark)
        ImGui::StyleColorsDark(&s);
    else
        ImGui::StyleColorsLight(&s);

    s.WindowRounding = 12.0f;
    s.WindowBorderSize = 1.0f;
    s.PopupRounding = 8.0f;
    s.PopupBorderSize = 1.0f;
    s.FrameRounding = 8.0f;
    s.FrameBorderSize = 1.0f;
    s.GrabRounding = 8.0f;
    s.ItemSpacing = ImVec2(8.0f, 8.0f);
    // Buttons have 12 x 6 of inner space; the vertical padding of frames is what makes a one-line
    // widget at body size 32 high, the minimum height of interactive widgets.
    s.FramePadding = ImVec2(12.0f, (32.0f - kBodyTextSize) / 2.0f);

    ImVec4 *c = s.Colors;
    c[ImGuiCol_Text] = to_vec4(p.text);
    c[ImGuiCol_TextDisabled] = to_vec4(p.text_muted);
    c[ImGuiCol_WindowBg] = to_vec4(p.surface); // window fill
    c[ImGuiCol_PopupBg] = to_vec4(p.surface);
    c[ImGuiCol_ChildBg] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_Border] = to_vec4(p.border); // window and widget outline
    c[ImGuiCol_BorderShadow] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_FrameBg] = to_vec4(p.button_fill); // idle weaker fill
    c[ImGuiCol_FrameBgHovered] = to_vec4(p.button_hover);
    c[ImGuiCol_FrameBgActive] = to_vec4(p.accent_soft);
    c[ImGuiCol_Button] = to_vec4(p.button_fill);
    c[ImGuiCol_ButtonHovered] = to_vec4(p.button_hover);
    c[ImGuiCol_ButtonActive] = to_vec4(p.accent_soft);
    c[ImGuiCol_Header] = to_vec4(p.accent_soft); // selected rows
    c[ImGuiCol_HeaderHovered] = to_vec4(p.button_hover);
    c[ImGuiCol_HeaderActive] = to_vec4(p.accent_soft);
    c[ImGuiCol_TitleBg] = to_vec4(p.surface);
    c[ImGuiCol_TitleBgActive] = to_vec4(p.surface);
    c[ImGuiCol_TitleBgCollapsed] = to_vec4(p.surface);
    c[ImGuiCol_MenuBarBg] = to_vec4(p.background);
    c[ImGuiCol_ScrollbarBg] = ImVec4(0, 0, 0, 0);
    // The grab in muted text, partly transparent: visible on every fill without a track.
    c[ImGuiCol_ScrollbarGrab] = to_vec4(p.text_muted, 0.45f);
    c[ImGuiCol_ScrollbarGrabHovered] = to_vec4(p.text_muted, 0.7f);
    c[ImGuiCol_ScrollbarGrabActive] = to_vec4(p.text_muted, 0.9f);
    c[ImGuiCol_CheckMark] = to_vec4(p.accent);
    c[ImGuiCol_SliderGrab] = to_vec4(p.accent);
    c[ImGuiCol_SliderGrabActive] = to_vec4(p.accent_text);
    c[ImGuiCol_Separator] = to_vec4(p.border);
    c[ImGuiCol_SeparatorHovered] = to_vec4(p.accent);
    c[ImGuiCol_SeparatorActive] = to_vec4(p.accent);
    c[ImGuiCol_TableRowBgAlt] = to_vec4(p.background); // the faint background, opaque
    // Text keeps its own colour over a selection, so the selection fill is laid under it partly
    // transparent; opaque, dark-theme text on the bright accent would not be readable.
    c[ImGuiCol_TextSelectedBg] = to_vec4(p.accent, 0.45f);
    c[ImGuiCol_NavHighlight] = to_vec4(p.accent);
    c[ImGuiCol_DragDropTarget] = to_vec4(p.accent);
    c[ImGuiCol_ModalWindowDimBg] = ImVec4(0, 0, 0, 100.0f / 255.0f); // the backdrop behind a modal window
    return s;
}

// --- theme ----------------------------------------------------------------------------------

struct Styles {
    ImGuiStyle light = make_style(Theme::Light), dark = make_style(Theme::Dark);
    std::optional<Theme> in_use;
};

// Kept with the Dear ImGui context, as the fonts below.
Styles &styles() {
    return context_state<Styles>();
}

// --- fonts ----------------------------------------------------------------------------------

constexpr std::size_t kSizeCount = std::size(kBakedTextSizes);
constexpr char32_t kLastBakeable = 0xFFFF; // Dear ImGui is built with 16-bit characters

// Baked at start: what the window's own texts use (printable ASCII and the ellipsis of cut names)
// and the replacement character that repaired text may hold. Every other character is baked when
// text holding it is noted, before the frame after the one that first drew it: baking the whole of
// Latin, punctuation and arrows into sixteen fonts up front would hold the first frame back.
constexpr std::array<std::pair<char32_t, char32_t>, 3> kBaseRanges{{
    {0x0020, 0x007E},
    {0x2026, 0x2026},
    {0xFFFD, 0xFFFD},
}};

struct FontSource {
    std::string name;           // the file name; empty for the built-in font
    std::filesystem::path path; // empty for the built-in font
    int face_index = 0;
};

// One face of one baked font, as handed to the atlas. A fallback face's file is read the first
// time a build needs it; a file that cannot be read leaves the face out for good.
struct AtlasFace {
    ImFontConfig cfg;
    std::filesystem::path path;
    bool read_tried = false;
};

constexpr std::size_t kFontCount = 2 * kSizeCount;

struct Fonts {
    // File contents by path: one copy however many faces and sizes use it. Dear ImGui and FreeType
    // read from these buffers at every build, so they live as long as the atlas.
    std::map<std::filesystem::path, std::vector<unsigned char>> files;
    std::array<std::vector<FontSource>, 2> chains; // fallback order per family
    // Per baked font (family-major, then size): the font, the characters it is asked to hold and
    // the glyph ranges made from them. Text noted for one font is baked into that font alone.
    std::array<ImFont *, kFontCount> baked{};
    std::array<std::vector<bool>, kFontCount> wanted;
    std::array<ImVector<ImWchar>, kFontCount> ranges;
    // Every face of every font. A build hands the atlas only the faces it needs: a font's
    // fallbacks (the CJK collections are tens of megabytes to read, and FreeType parses them at
    // every build) only once text beyond the start set was noted for that font.
    std::vector<AtlasFace> faces;
    std::array<bool, kFontCount> beyond_start{};
    bool pending = false;
    float pixel_scale = 1.0f; // pixels per point
    FontAtlasStats stats;
};

// Kept with the Dear ImGui context whose atlas holds them; one thread at a time: the one that
// installs the look, then the GUI thread.
Fonts &fonts() {
    return context_state<Fonts>();
}

std::vector<unsigned char> *read_font_file(Fonts &f, const std::filesystem::path &path) {
    if (auto it = f.files.find(path); it != f.files.end())
        return &it->second;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff length = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    if (length <= 0)
        return nullptr; // missing or unreadable: skipped without a word
    std::vector<unsigned char> bytes(static_cast<std::size_t>(length));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char *>(bytes.data()), length))
        return nullptr;
    return &f.files.emplace(path, std::move(bytes)).first->second;
}

// A face at the head of a family is read at once (the first frame draws with it); a fallback
// face only when it is first needed.
void add_source(Fonts &f, std::vector<FontSource> &chain, const std::optional<FontFace> &face,
                bool read_now) {
    if (!face || (read_now && !read_font_file(f, face->path)))
        return;
    chain.push_back(FontSource{face->path.filename().string(), face->path, face->face_index});
}

// The proportional family: the interface face (or the built-in font when there is none), then the
// fallbacks. The semibold family puts the semibold face first and keeps the rest, so glyphs it
// lacks come from the regular face.
void find_fonts(Fonts &f, const FontFaces &faces) {
    auto &proportional = f.chains[static_cast<std::size_t>(FontFamily::Proportional)];
    auto &strong = f.chains[static_cast<std::size_t>(FontFamily::Semibold)];
    add_source(f, proportional, faces.regular, true);
    if (proportional.empty())
        proportional.push_back(FontSource{}); // the built-in font
    add_source(f, strong, faces.semibold, true);
    if (!strong.empty() && proportional.front().path == strong.front().path &&
        proportional.front().face_index == strong.front().face_index)
        strong.clear(); // "semibold" found the regular face itself
    strong.push_back(proportional.front());
    // Semibold text takes ideographs of a matching weight where there are such faces.
    for (const FontFace &fallback : faces.semibold_fallbacks)
        add_source(f, strong, fallback, false);
    for (const FontFace &fallback : faces.fallbacks) {
        add_source(f, proportional, fallback, false);
        strong.push_back(proportional.back());
    }
}

// Sorted, merged [first, last] pairs ending in 0, as Dear ImGui takes them.
void make_ranges(const std::vector<bool> &wanted, ImVector<ImWchar> &ranges) {
    ranges.clear();
    char32_t c = 1;
    while (c <= kLastBakeable) {
        if (!wanted[c]) {
            ++c;
            continue;
        }
        const char32_t first = c;
        while (c + 1 <= kLastBakeable && wanted[c + 1])
            ++c;
        ranges.push_back(static_cast<ImWchar>(first));
        ranges.push_back(static_cast<ImWchar>(c));
        ++c;
    }
    ranges.push_back(0);
}

void add_fonts_to_atlas(Fonts &f, ImFontAtlas &atlas) {
    f.faces.clear();
    for (std::size_t i = 0; i < kFontCount; ++i) {
        const float size = kBakedTextSizes[i % kSizeCount] * f.pixel_scale;
        bool merge = false;
        for (const FontSource &source : f.chains[i / kSizeCount]) {
            ImFontConfig cfg;
            cfg.MergeMode = merge;
            cfg.SizePixels = size;
            cfg.FontNo = source.face_index;
            cfg.GlyphRanges = f.ranges[i].Data;
            // Dear ImGui copies font data it does not own. Faces are handed over as owned, so
            // nothing is copied (the CJK collection alone is tens of megabytes, used by sixteen
            // fonts), and ownership is taken back at once so the atlas never frees our buffers.
            cfg.FontDataOwnedByAtlas = false;
            if (!source.path.empty())
                std::snprintf(cfg.Name, sizeof(cfg.Name), "%s, %.1f", source.name.c_str(), size);
            if (merge) {
                // A fallback face: kept aside, added to the atlas by the build that needs it.
                cfg.DstFont = f.baked[i];
                f.faces.push_back(AtlasFace{cfg, source.path, false});
                continue;
            }
            if (source.path.empty()) {
                f.baked[i] = atlas.AddFontDefault(&cfg);
            } else {
                std::vector<unsigned char> &data = f.files.at(source.path);
                cfg.FontDataOwnedByAtlas = true;
                f.baked[i] = atlas.AddFontFromMemoryTTF(data.data(), static_cast<int>(data.size()), size,
                                                        &cfg, cfg.GlyphRanges);
                atlas.ConfigData.back().FontDataOwnedByAtlas = false;
            }
            f.faces.push_back(AtlasFace{atlas.ConfigData.back(), source.path, true});
            merge = true;
        }
    }
}

// The height from the descender to the ascender line per em of a face: the height the font
// builder sizes a face by.
std::optional<float> line_height_per_em(const void *data, int face_index) {
    const auto *bytes = static_cast<const unsigned char *>(data);
    const int offset = stbtt_GetFontOffsetForIndex(bytes, face_index);
    stbtt_fontinfo info;
    if (offset < 0 || !stbtt_InitFont(&info, bytes, offset))
        return std::nullopt;
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    if (ascent - descent <= 0)
        return std::nullopt;
    return static_cast<float>(ascent - descent) * stbtt_ScaleForMappingEmToPixels(&info, 1.0f);
}

// How much larger a fallback face is baked than its font's first face. Each face is sized so that
// its ascender-to-descender height is the font's size, and the tall lines of the CJK faces would
// make their em, and their ideographs, a sixth smaller than the text around them, and lighter.
// Baked at the same em instead, ideographs stand a little above the Latin capitals, as tall as
// the ascenders of the Latin letters with their usual overshoot, as in any mixed CJK and Latin
// setting. The built-in font, which has no file here, keeps its fallbacks at its own size.
float fallback_scale(const Fonts &f, const AtlasFace &fallback) {
    const auto first = std::find_if(f.faces.begin(), f.faces.end(), [&](const AtlasFace &face) {
        return !face.cfg.MergeMode && face.cfg.DstFont == fallback.cfg.DstFont;
    });
    if (first == f.faces.end() || !first->cfg.FontData || !fallback.cfg.FontData)
        return 1.0f;
    const std::optional<float> base = line_height_per_em(first->cfg.FontData, first->cfg.FontNo);
    const std::optional<float> own = line_height_per_em(fallback.cfg.FontData, fallback.cfg.FontNo);
    if (!base || !own)
        return 1.0f;
    return std::clamp(*own / *base, 0.75f, 1.5f);
}

void build_atlas(Fonts &f, ImFontAtlas &atlas) {
    const auto started = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < kFontCount; ++i)
        make_ranges(f.wanted[i], f.ranges[i]);
    // The ranges were made again and may have moved: every face reads its font's ranges afresh.
    // A font's first face is always built (it sets the font's size and metrics); its fallbacks
    // only once it wants characters beyond the start set.
    atlas.ConfigData.clear();
    for (AtlasFace &face : f.faces) {
        const auto it = std::find(f.baked.begin(), f.baked.end(), face.cfg.DstFont);
        if (it == f.baked.end())
            continue;
        const auto i = static_cast<std::size_t>(it - f.baked.begin());
        if (face.cfg.MergeMode && !f.beyond_start[i])
            continue;
        if (!face.cfg.FontData && !face.read_tried) {
            face.read_tried = true;
            if (auto *data = read_font_file(f, face.path)) {
                face.cfg.FontData = data->data();
                face.cfg.FontDataSize = static_cast<int>(data->size());
                face.cfg.SizePixels *= fallback_scale(f, face);
            }
        }
        if (!face.cfg.FontData)
            continue;
        face.cfg.GlyphRanges = f.ranges[i].Data;
        atlas.ConfigData.push_back(face.cfg);
    }
    atlas.ClearTexData();
    atlas.Build();
    if (f.pixel_scale != 1.0f) {
        // Glyphs were rasterised at the final pixel size; the layout works in points.
        const float k = 1.0f / f.pixel_scale;
        for (ImFont *font : atlas.Fonts) {
            font->FontSize *= k;
            font->Ascent *= k;
            font->Descent *= k;
            for (ImFontGlyph &g : font->Glyphs) {
                g.X0 *= k;
                g.Y0 *= k;
                g.X1 *= k;
                g.Y1 *= k;
                g.AdvanceX *= k;
            }
            font->BuildLookupTable();
        }
    }
    f.stats.build_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    f.stats.width = atlas.TexWidth;
    f.stats.height = atlas.TexHeight;
    f.stats.glyphs = 0;
    for (const ImFont *font : atlas.Fonts)
        f.stats.glyphs += font->Glyphs.Size;
    ++f.stats.builds;
}

void install_fonts(const FontFaces &faces) {
    Fonts &f = fonts();
    for (auto &wanted : f.wanted) {
        wanted.assign(kLastBakeable + 1, false);
        for (const auto &[first, last] : kBaseRanges)
            for (char32_t c = first; c <= last; ++c)
                wanted[c] = true;
    }
    f.pending = false;
    find_fonts(f, faces);
    for (std::size_t i = 0; i < kFontCount; ++i)
        make_ranges(f.wanted[i], f.ranges[i]);

    ImFontAtlas &atlas = *ImGui::GetIO().Fonts;
    atlas.Clear();
    atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    atlas.FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
    atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
    add_fonts_to_atlas(f, atlas);
    build_atlas(f, atlas);
    ImGui::GetIO().FontDefault = font_for(kBodyTextSize);
}

} // namespace

// --- theme ----------------------------------------------------------------------------------

Theme choose_theme(std::optional<Theme> preference, bool desktop_dark) {
    if (preference)
        return *preference;
    return desktop_dark ? Theme::Dark : Theme::Light;
}

void use_theme(Theme theme) {
    Styles &s = styles();
    if (s.in_use == theme)
        return;
    ImGui::GetStyle() = style_for(theme);
    s.in_use = theme;
}

const ImGuiStyle &style_for(Theme theme) {
    return theme == Theme::Dark ? styles().dark : styles().light;
}

// --- fonts ----------------------------------------------------------------------------------

ImFont *font_for(float size, FontFamily family) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < kSizeCount; ++i)
        if (std::abs(kBakedTextSizes[i] - size) < std::abs(kBakedTextSizes[best] - size))
            best = i;
    ImFont *font = fonts().baked[static_cast<std::size_t>(family) * kSizeCount + best];
    return font ? font : ImGui::GetFont();
}

void note_text_for_fonts(std::string_view text, const ImFont *font) {
    if (std::all_of(text.begin(), text.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; }))
        return;
    Fonts &f = fonts();
    if (f.wanted.front().empty())
        return; // no fonts installed: nothing can be baked
    const auto it = std::find(f.baked.begin(), f.baked.end(), font);
    const std::size_t first =
        it != f.baked.end() && font ? static_cast<std::size_t>(it - f.baked.begin()) : 0;
    const std::size_t last = it != f.baked.end() && font ? first + 1 : kFontCount;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = decode_utf8(text, pos);
        if (c > kLastBakeable)
            continue;
        for (std::size_t i = first; i < last; ++i) {
            if (!f.wanted[i][c]) {
                f.wanted[i][c] = true;
                f.beyond_start[i] = true;
                f.pending = true;
            }
        }
    }
}

bool rebuild_fonts_if_needed() {
    Fonts &f = fonts();
    if (!f.pending || ImGui::GetIO().Fonts->ConfigData.empty())
        return false;
    f.pending = false;
    build_atlas(f, *ImGui::GetIO().Fonts);
    // The frame just shown drew the new characters as placeholders: draw it again.
    request_frame_within(std::chrono::milliseconds(0));
    return true;
}

FontAtlasStats font_atlas_stats() {
    return fonts().stats;
}

// --- installation ---------------------------------------------------------------------------

void set_font_pixel_scale(float pixels_per_point) {
    fonts().pixel_scale = std::max(pixels_per_point, 0.25f);
}

void change_font_pixel_scale(float pixels_per_point) {
    Fonts &f = fonts();
    const float scale = std::max(pixels_per_point, 0.25f);
    if (scale == f.pixel_scale)
        return;
    f.pixel_scale = scale;
    for (AtlasFace &face : f.faces) {
        const auto it = std::find(f.baked.begin(), f.baked.end(), face.cfg.DstFont);
        if (it != f.baked.end())
            face.cfg.SizePixels =
                kBakedTextSizes[static_cast<std::size_t>(it - f.baked.begin()) % kSizeCount] * scale;
    }
    f.pending = true;
}

void install_look(const FontFaces &faces) {
    styles();
    install_fonts(faces);
}

} // namespace parlowen
