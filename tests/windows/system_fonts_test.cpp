// The window's fonts come from the fonts folder below WINDIR, by fixed file names.

#include "platform/system_fonts.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace parlowen {
namespace {

namespace fs = std::filesystem;

// The content is four bytes of text, not a real font, so these tests rely on the lookup going by
// name and file type without parsing the file.
void touch(const fs::path &file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << "font";
}

// WINDIR as the test sets it, put back afterwards.
struct ScopedWindir {
    std::wstring saved;
    bool had = false;
    explicit ScopedWindir(const wchar_t *value) {
        wchar_t buffer[1024];
        const DWORD n = ::GetEnvironmentVariableW(L"WINDIR", buffer, 1024);
        // On success n leaves out the terminating null; for a longer value it is the size needed,
        // 1024 or more, and the buffer must not be read.
        had = n > 0 && n < 1024;
        if (had)
            saved.assign(buffer, n);
        ::SetEnvironmentVariableW(L"WINDIR", value);
    }
    // A null value deletes the variable, so one that was unset before is unset again.
    ~ScopedWindir() { ::SetEnvironmentVariableW(L"WINDIR", had ? saved.c_str() : nullptr); }
};

std::vector<fs::path> fallback_files(const FontFaces &faces) {
    std::vector<fs::path> files;
    for (const FontFace &f : faces.fallbacks)
        files.push_back(f.path.filename());
    return files;
}

TEST(SystemFonts, TakesTheFilesThatAreThereInTheirOrder) {
    const fs::path windows = fs::temp_directory_path() / L"parlowen-fonts-\u00e9t\u00e9";
    // The folder's name is fixed, so files left by an aborted run would otherwise be found here.
    fs::remove_all(windows);
    // Created with malgun before msyh, the reverse of the order expected below, so creation order
    // cannot pass for the right one.
    for (const wchar_t *name : {L"segoeui.ttf", L"malgun.ttf", L"msyh.ttc"})
        touch(windows / L"Fonts" / name);
    fs::create_directory(windows / L"Fonts" / L"seguisb.ttf"); // a folder is no font
    ScopedWindir windir(windows.c_str());

    const FontFaces faces = find_font_faces();
    ASSERT_TRUE(faces.regular);
    EXPECT_EQ(faces.regular->path, windows / L"Fonts" / L"segoeui.ttf");
    EXPECT_EQ(faces.regular->face_index, 0);
    EXPECT_FALSE(faces.semibold);
    // Yu Gothic is missing: Chinese, then Korean.
    EXPECT_EQ(fallback_files(faces), (std::vector<fs::path>{L"msyh.ttc", L"malgun.ttf"}));

    touch(windows / L"Fonts" / L"YuGothR.ttc");
    // The folder must go first: a file cannot be created under a name a folder holds.
    fs::remove(windows / L"Fonts" / L"seguisb.ttf");
    touch(windows / L"Fonts" / L"seguisb.ttf");
    const FontFaces all = find_font_faces();
    ASSERT_TRUE(all.semibold);
    EXPECT_EQ(all.semibold->path, windows / L"Fonts" / L"seguisb.ttf");
    EXPECT_EQ(fallback_files(all), (std::vector<fs::path>{L"YuGothR.ttc", L"msyh.ttc", L"malgun.ttf"}));
    fs::remove_all(windows);
}

TEST(SystemFonts, AMissingOrBrokenWindirMeansCWindows) {
    // The test's own Wine prefix: its C:\Windows\Fonts gets a Segoe UI for the duration.
    const fs::path system_font = L"C:\\Windows\\Fonts\\segoeui.ttf";
    const bool placed = !fs::exists(system_font);
    if (placed)
        touch(system_font);
    // The cast gives both elements one type, which the braced list needs. 0xD800 is a high
    // surrogate with no low one after it, so the string is not valid UTF-16.
    for (const wchar_t *windir : {static_cast<const wchar_t *>(nullptr), L"\xD800Windows"}) {
        ScopedWindir scoped(windir);
        const FontFaces faces = find_font_faces();
        ASSERT_TRUE(faces.regular) << (windir ? "unpaired surrogate" : "unset");
        // Compares the files themselves, so a path spelled in another letter case still matches.
        EXPECT_TRUE(fs::equivalent(faces.regular->path, system_font));
    }
    if (placed)
        fs::remove(system_font);
}

} // namespace
} // namespace parlowen
