#include "util/unicode.h"

#include <unicode/utf8.h>

namespace parlowen {

// The property's list, which Unicode keeps stable, written out here rather than asked of ICU: the
// command-line program groups text by it and then loads no ICU at all (the case mappings, which
// only the window uses, are in unicode_case.cpp). A test compares it with ICU's.
bool is_white_space(char32_t c) {
    struct Range {
        char32_t first, last;
    };
    static constexpr Range kWhiteSpace[] = {
        {0x0009, 0x000D}, {0x0020, 0x0020}, {0x0085, 0x0085}, {0x00A0, 0x00A0}, {0x1680, 0x1680},
        {0x2000, 0x200A}, {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000}};
    for (const Range &range : kWhiteSpace)
        if (c <= range.last)
            return c >= range.first;
    return false;
}

char32_t decode_utf8(std::string_view text, std::size_t &pos) {
    UChar32 c = 0;
    int32_t i = static_cast<int32_t>(pos);
    const auto *s = reinterpret_cast<const uint8_t *>(text.data());
    U8_NEXT(s, i, static_cast<int32_t>(text.size()), c);
    if (c < 0) {
        // U8_NEXT skips a whole ill-formed prefix; callers count each bad byte on its own.
        pos += 1;
        return 0xFFFD;
    }
    pos = static_cast<std::size_t>(i);
    return static_cast<char32_t>(c);
}

void append_utf8(std::string &out, char32_t c) {
    char buf[4];
    int32_t n = 0;
    UBool error = false;
    U8_APPEND(reinterpret_cast<uint8_t *>(buf), n, 4, static_cast<UChar32>(c), error);
    if (error) {
        out += "\xEF\xBF\xBD";
        return;
    }
    out.append(buf, static_cast<std::size_t>(n));
}

char32_t decode_last_utf8(std::string_view text, std::size_t &end) {
    // Step back over continuation bytes to the start of the last scalar, then decode forwards; the
    // decoding has to reach `end` exactly, or the last byte stands alone.
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        --start;
    std::size_t probe = start;
    const char32_t c = decode_utf8(text.substr(0, end), probe);
    if (probe != end) {
        end -= 1;
        return 0xFFFD;
    }
    end = start;
    return c;
}

std::string_view trim_leading_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        const char32_t c = decode_utf8(text, next);
        if (c == 0xFFFD || !is_white_space(c))
            break;
        begin = next;
    }
    return text.substr(begin);
}

std::string_view trim_trailing_white_space(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0) {
        std::size_t start = end;
        const char32_t c = decode_last_utf8(text, start);
        if (c == 0xFFFD || !is_white_space(c))
            break;
        end = start;
    }
    return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) {
    return trim_trailing_white_space(trim_leading_white_space(text));
}

std::size_t count_scalars(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < text.size(); ++n)
        decode_utf8(text, pos);
    return n;
}

bool is_valid_utf8(std::string_view bytes) {
    const auto *s = reinterpret_cast<const uint8_t *>(bytes.data());
    const auto len = static_cast<int32_t>(bytes.size());
    for (int32_t i = 0; i < len;) {
        UChar32 c;
        U8_NEXT(s, i, len, c);
        if (c < 0)
            return false;
    }
    return true;
}

std::string repair_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    const auto *s = reinterpret_cast<const uint8_t *>(bytes.data());
    const auto len = static_cast<int32_t>(bytes.size());
    for (int32_t i = 0; i < len;) {
        int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, len, c);
        if (c < 0)
            out += "\xEF\xBF\xBD"; // one U+FFFD per maximal ill-formed subpart, as ICU delimits it
        else
            out.append(bytes.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
    return out;
}

std::string ascii_lowercase(std::string text) {
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string ascii_uppercase(std::string text) {
    for (char &c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

} // namespace parlowen
