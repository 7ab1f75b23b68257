/*
 * Converts between UTF-8 text and native paths by overload: the path's character type picks, at
 * compile time, either a plain byte copy or a conversion through UTF-16. The argument form builds
 * on the first conversion and then makes the result absolute.
 */
#include "util/path_text.h"

#include "util/unicode.h"

#include <type_traits>

namespace parlowen {

namespace fs = std::filesystem;

namespace {

// One overload per kind of native path text; the build's fs::path picks one.
[[maybe_unused]] fs::path path_from_utf8_as(std::string_view text, std::type_identity<char>) {
    return fs::path(std::string(text));
}

[[maybe_unused]] fs::path path_from_utf8_as(std::string_view text, std::type_identity<wchar_t>) {
    std::wstring wide;
    wide.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = decode_utf8(text, pos);
        if (c < 0x10000) {
            wide.push_back(static_cast<wchar_t>(c));
        } else {
            // A surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper bits 0x3D give 0xD83D
            // and whose low ten bits 0x200 give 0xDE00.
            wide.push_back(static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10)));
            wide.push_back(static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
    }
    return fs::path(std::move(wide));
}

[[maybe_unused]] std::string native_to_utf8(const std::string &native) {
    return native;
}

[[maybe_unused]] std::string native_to_utf8(const std::wstring &wide) {
    std::string out;
    out.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t c = static_cast<char32_t>(wide[i]);
        // A high surrogate counts only with a low one right after it; the extra ++i then steps
        // over that second half, so the pair gives one scalar.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
            wide[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(wide[i + 1]) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        append_utf8(out, c);
    }
    return out;
}

} // namespace

fs::path path_from_utf8(std::string_view text) {
    return path_from_utf8_as(text, std::type_identity<fs::path::value_type>{});
}

std::string path_to_utf8(const fs::path &path) {
    return native_to_utf8(path.native());
}

fs::path path_from_argument(std::string_view text) {
    fs::path path = path_from_utf8(text);
    // With an error code, a failure to read the working directory does not throw, and the path can
    // be returned as named.
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    return ec ? path : absolute;
}

} // namespace parlowen
