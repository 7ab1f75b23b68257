// The Windows fonts folder holds the window's faces by fixed file names: Segoe UI and its semibold
// face, and the Japanese, Chinese and Korean faces that ship with the system.

#include "platform/system_fonts.h"

#include "windows/text.h"

#include <filesystem>
#include <system_error>

namespace parlowen {

namespace fs = std::filesystem;

namespace {

// The fonts folder below WINDIR, or below C:\Windows when WINDIR is missing or not valid text.
fs::path fonts_folder() {
    const std::optional<std::wstring> windows = environment_text(L"WINDIR");
    return fs::path(windows ? *windows : std::wstring(L"C:\\Windows")) / L"Fonts";
}

// Face 0 of `file` in the fonts folder when it is there as a file. Whether it can be read is found
// out when the look reads it: a file that cannot be read is left out then.
std::optional<FontFace> face_in(const fs::path &folder, const wchar_t *file, const char *family) {
    std::error_code ec;
    const fs::path path = folder / file;
    if (!fs::is_regular_file(path, ec))
        return std::nullopt;
    return FontFace{path, 0, family};
}

} // namespace

FontFaces find_font_faces() {
    const fs::path folder = fonts_folder();
    FontFaces faces;
    faces.regular = face_in(folder, L"segoeui.ttf", "Segoe UI");
    faces.semibold = face_in(folder, L"seguisb.ttf", "Segoe UI Semibold");
    // The two collections' face 0 is the regular Yu Gothic and Microsoft YaHei.
    for (auto [file, family] :
         {std::pair{L"YuGothR.ttc", "Yu Gothic"}, std::pair{L"msyh.ttc", "Microsoft YaHei"},
          std::pair{L"malgun.ttf", "Malgun Gothic"}})
        if (auto face = face_in(folder, file, family))
            faces.fallbacks.push_back(*face);
    for (auto [file, family] :
         {std::pair{L"YuGothM.ttc", "Yu Gothic Medium"}, std::pair{L"msyhbd.ttc", "Microsoft YaHei Bold"},
          std::pair{L"malgunbd.ttf", "Malgun Gothic Bold"}})
        if (auto face = face_in(folder, file, family))
            faces.semibold_fallbacks.push_back(*face);
    return faces;
}

} // namespace parlowen
