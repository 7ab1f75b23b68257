#pragma once
// Finding installed font files through fontconfig. Any thread may call these; each call asks
// fontconfig afresh (they run once at start, so nothing is cached here).

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace parlowen {

// One face of a font file: collections (.ttc) hold several faces, picked by index.
struct FontFace {
    std::filesystem::path path;
    int face_index = 0;
    std::string family; // the face's first family name
    bool operator==(const FontFace &) const = default;
};

// The regular face of `family` when that family is installed. Fontconfig always answers with
// some substitute, so the answer is checked against the family asked for.
std::optional<FontFace> find_regular_face(const std::string &family);

// The face of `family` whose style name is one of `styles`, tried in order. Matching by name
// rather than weight: a weight request can land on a heavier face of a family with many weights.
std::optional<FontFace> find_styled_face(const std::string &family, const std::vector<std::string> &styles);

// Whatever fontconfig gives for the generic "sans-serif" family in its regular style.
std::optional<FontFace> find_default_sans_face();

} // namespace parlowen
