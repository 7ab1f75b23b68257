#pragma once
// Font faces as the platform finds them and the look bakes them.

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

// The faces the window's text is drawn with: the interface face, its semibold face, and the
// faces for scripts the interface face lacks, in the order they are tried. A face that is not
// installed is absent.
struct FontFaces {
    std::optional<FontFace> regular;
    std::optional<FontFace> semibold;
    std::vector<FontFace> fallbacks;
    // Faces for the same scripts of a weight near the semibold face's, tried first for semibold
    // text (the regular fallbacks follow them there).
    std::vector<FontFace> semibold_fallbacks;
};

} // namespace parlowen
