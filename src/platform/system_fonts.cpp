/*
 * Asks fontconfig for the window's font faces in two ways. A match request answers with the
 * nearest font, so a named family is checked against the result, while a list request returns just
 * the installed faces that fit a family and style name. Both end in face_of, which turns a pattern
 * into a path, face index and family name. find_font_faces settles the regular face first, because
 * the semibold search needs its family; a face not found leaves an empty optional or a shorter
 * list.
 */
#include "platform/system_fonts.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>

namespace parlowen {

namespace {

// unique_ptr skips its deleter for a null pointer, so a failed fontconfig call can be wrapped
// directly.
struct PatternDeleter {
    void operator()(FcPattern *p) const { FcPatternDestroy(p); }
};
struct FontSetDeleter {
    void operator()(FcFontSet *s) const { FcFontSetDestroy(s); }
};
struct ObjectSetDeleter {
    void operator()(FcObjectSet *s) const { FcObjectSetDestroy(s); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;
using FontSetPtr = std::unique_ptr<FcFontSet, FontSetDeleter>;
using ObjectSetPtr = std::unique_ptr<FcObjectSet, ObjectSetDeleter>;

// The result points into `s` and must not outlive it; FcPatternAddString copies the text, so even
// a temporary string will do.
const FcChar8 *fc_text(const std::string &s) {
    return reinterpret_cast<const FcChar8 *>(s.c_str());
}

// True when any of the pattern's values of `object` equals `want`, ignoring ASCII case.
bool has_value(FcPattern *p, const char *object, const std::string &want) {
    FcChar8 *value = nullptr;
    // A family may be listed under several names, for instance one per language. Asking for the
    // index past the last value ends the loop.
    for (int i = 0; FcPatternGetString(p, object, i, &value) == FcResultMatch; ++i)
        if (FcStrCmpIgnoreCase(value, fc_text(want)) == 0)
            return true;
    return false;
}

// Gives nothing without a file or family; the strings read here belong to `p`.
std::optional<FontFace> face_of(FcPattern *p) {
    FcChar8 *file = nullptr;
    if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch || !file)
        return std::nullopt;
    int index = 0;
    // A missing index counts as face 0; below, 0x20001 is cut to face 1.
    if (FcPatternGetInteger(p, FC_INDEX, 0, &index) != FcResultMatch)
        index = 0;
    FcChar8 *family = nullptr;
    if (FcPatternGetString(p, FC_FAMILY, 0, &family) != FcResultMatch || !family)
        return std::nullopt;
    // Variable-font instances carry the instance number in the high 16 bits; keep the face.
    return FontFace{reinterpret_cast<const char *>(file), index & 0xFFFF,
                    reinterpret_cast<const char *>(family)};
}

// The best match for `pattern` after fontconfig's usual substitutions.
PatternPtr match(FcPattern *pattern) {
    if (!FcInit())
        return nullptr;
    // Both substitutions edit the caller's pattern in place and must precede FcFontMatch; the
    // caller still owns that pattern.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    return PatternPtr(FcFontMatch(nullptr, pattern, &result));
}

} // namespace

std::optional<FontFace> find_regular_face(const std::string &family) {
    PatternPtr pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_FAMILY, fc_text(family));
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern.get(), FC_SLANT, FC_SLANT_ROMAN);
    PatternPtr found = match(pattern.get());
    if (!found || !has_value(found.get(), FC_FAMILY, family))
        return std::nullopt;
    return face_of(found.get());
}

std::optional<FontFace> find_styled_face(const std::string &family, const std::vector<std::string> &styles) {
    // This search doesn't go through match(), so it initialises fontconfig itself.
    if (!FcInit())
        return std::nullopt;
    for (const auto &style : styles) {
        PatternPtr pattern(FcPatternCreate());
        FcPatternAddString(pattern.get(), FC_FAMILY, fc_text(family));
        FcPatternAddString(pattern.get(), FC_STYLE, fc_text(style));
        // Listed patterns carry just the properties named here. Without FC_FILE or FC_FAMILY,
        // face_of would reject every one.
        ObjectSetPtr objects(FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, nullptr));
        FontSetPtr set(FcFontList(nullptr, pattern.get(), objects.get()));
        if (!set || set->nfont == 0)
            continue;
        // Several files may carry the same face (e.g. both OpenType and TrueType builds); take the
        // first by path so the choice does not depend on the order of fontconfig's cache.
        std::vector<FontFace> faces;
        for (int i = 0; i < set->nfont; ++i)
            if (auto face = face_of(set->fonts[i]))
                faces.push_back(*face);
        if (faces.empty())
            continue;
        // The face index settles ties between faces of one collection file, which share a path.
        std::sort(faces.begin(), faces.end(), [](const FontFace &a, const FontFace &b) {
            return a.path != b.path ? a.path < b.path : a.face_index < b.face_index;
        });
        return faces.front();
    }
    return std::nullopt;
}

std::optional<FontFace> find_default_sans_face() {
    PatternPtr pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_FAMILY, fc_text("sans-serif"));
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern.get(), FC_SLANT, FC_SLANT_ROMAN);
    PatternPtr found = match(pattern.get());
    // No family check here: "sans-serif" is a generic name, so the answer's family is expected to
    // differ.
    if (!found)
        return std::nullopt;
    return face_of(found.get());
}

FontFaces find_font_faces() {
    FontFaces faces;
    std::optional<FontFace> regular = find_regular_face("Segoe UI");
    if (!regular)
        regular = find_regular_face("Inter");
    if (!regular)
        regular = find_default_sans_face();
    std::optional<FontFace> semibold;
    if (regular)
        semibold = find_styled_face(regular->family, {"Semi Bold", "Semibold", "SemiBold"});
    faces.regular = regular;
    faces.semibold = semibold;
    // The two lookups are independent, so the fallback lists can differ in length and their
    // positions need not correspond.
    for (const char *cjk : {"Noto Sans CJK JP", "Noto Sans CJK SC", "Noto Sans CJK KR"}) {
        if (auto face = find_regular_face(cjk))
            faces.fallbacks.push_back(*face);
        // Medium and bold lie equally far from semibold; the lighter suits the dense strokes of
        // ideographs better, where it is installed.
        if (auto face = find_styled_face(cjk, {"Medium", "Bold"}))
            faces.semibold_fallbacks.push_back(*face);
    }
    return faces;
}

} // namespace parlowen
