// The case mappings over ICU, apart from the rest of the Unicode helpers so that a program that
// never changes case (the command-line program) does not load ICU.

#include "util/unicode.h"

#include <unicode/uchar.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <vector>

namespace parlowen {

namespace {

// One character through ICU's full case mapping (`map` is u_strToLower or u_strToUpper), which
// may give several characters (U+0130 lower-cases to two, U+00DF upper-cases to "SS").
template <class Map> std::u32string map_case_full(char32_t c, Map map) {
    UChar src[2];
    int32_t src_len = 0;
    UBool error = false;
    U16_APPEND(src, src_len, 2, static_cast<UChar32>(c), error);
    if (error)
        return std::u32string(1, c);
    UChar dest[8];
    UErrorCode status = U_ZERO_ERROR;
    int32_t len = map(dest, 8, src, src_len, "", &status);
    if (U_FAILURE(status) || len > 8)
        return std::u32string(1, c);
    std::u32string out;
    for (int32_t i = 0; i < len;) {
        UChar32 ch;
        U16_NEXT(dest, i, len, ch);
        out.push_back(static_cast<char32_t>(ch));
    }
    return out;
}

// For every character of the Basic Multilingual Plane, its full lowercase mapping when that is
// one character of the plane, else 0 (only U+0130, which gives two). Only the characters that
// change when lower-cased (about 1,400) are asked of ICU, once; every other one maps to itself.
// Empty when ICU cannot give that set; then ICU is asked every time.
const std::vector<char16_t> &bmp_lowercase() {
    static const std::vector<char16_t> table = [] {
        UErrorCode status = U_ZERO_ERROR;
        const USet *changing = u_getBinaryPropertySet(UCHAR_CHANGES_WHEN_LOWERCASED, &status);
        if (U_FAILURE(status) || !changing)
            return std::vector<char16_t>();
        std::vector<char16_t> out(0x10000);
        for (std::size_t c = 0; c < out.size(); ++c)
            out[c] = static_cast<char16_t>(c);
        for (int32_t i = 0, n = uset_getRangeCount(changing); i < n; ++i) {
            UChar32 first = 0, last = 0;
            UErrorCode item_status = U_ZERO_ERROR;
            uset_getItem(changing, i, &first, &last, nullptr, 0, &item_status);
            if (U_FAILURE(item_status))
                return std::vector<char16_t>();
            for (UChar32 c = first; c <= last && c < 0x10000; ++c) {
                const std::u32string lower = map_case_full(static_cast<char32_t>(c), u_strToLower);
                out[static_cast<std::size_t>(c)] =
                    lower.size() == 1 && lower[0] < 0x10000 ? static_cast<char16_t>(lower[0]) : 0;
            }
        }
        return out;
    }();
    return table;
}

} // namespace

char32_t lowercase_single(char32_t c) {
    if (c < 0x80)
        return c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c;
    const auto &table = bmp_lowercase();
    if (c < 0x10000 && !table.empty())
        return table[c];
    const std::u32string lower = map_case_full(c, u_strToLower);
    return lower.size() == 1 ? lower[0] : 0;
}

std::u32string lowercase_full(char32_t c) {
    if (const char32_t lower = lowercase_single(c); lower != 0 || c == 0)
        return std::u32string(1, lower);
    return map_case_full(c, u_strToLower);
}

std::u32string uppercase_full(char32_t c) {
    return map_case_full(c, u_strToUpper);
}

std::string lowercase_full(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();)
        for (char32_t l : lowercase_full(decode_utf8(text, pos)))
            append_utf8(out, l);
    return out;
}

char32_t uppercase_char(char32_t c) {
    return static_cast<char32_t>(u_toupper(static_cast<UChar32>(c)));
}

} // namespace parlowen
