#pragma once
// Finding installed font files: through fontconfig on Linux, in the Windows fonts folder on
// Windows. Any thread may call these; each call looks afresh (they run once at start, so nothing
// is cached here).

#include "util/font_face.h"

#include <optional>
#include <string>
#include <vector>

namespace parlowen {

// Linux only, like the next two (fontconfig): the regular face of `family` when that family is
// installed. Fontconfig always answers with some substitute, so the answer is checked against the
// family asked for.
std::optional<FontFace> find_regular_face(const std::string &family);

// The face of `family` whose style name is one of `styles`, tried in order. Matching by name
// rather than weight: a weight request can land on a heavier face of a family with many weights.
std::optional<FontFace> find_styled_face(const std::string &family, const std::vector<std::string> &styles);

// Whatever fontconfig gives for the generic "sans-serif" family in its regular style.
std::optional<FontFace> find_default_sans_face();

// The window's faces.
// Linux: "Segoe UI" when installed, else Inter, else the default sans-serif face; the
// semibold face of that family; and the Japanese, Chinese and Korean faces of Noto Sans CJK, in
// that order, as far as they are installed, regular and (for semibold text) medium or bold.
// Windows: from the "Fonts" folder below WINDIR (C:\Windows when WINDIR is missing or not valid
// text): segoeui.ttf, seguisb.ttf, then YuGothR.ttc, msyh.ttc and malgun.ttf as fallbacks, each
// face 0, as far as they are there; for semibold text YuGothM.ttc, msyhbd.ttc and malgunbd.ttf.
FontFaces find_font_faces();

} // namespace parlowen
