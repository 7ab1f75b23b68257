#include "transcript/search.h"

#include "util/unicode.h"

namespace parlowen {

namespace {

char32_t ascii_lower(char32_t c) {
    return c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c;
}

// Decodes the character at `pos` and advances past it as decode_utf8 does, with the one- and
// two-byte forms (ASCII, Latin, Greek, Cyrillic, Hebrew, Arabic ...) decoded here.
char32_t next_char(std::string_view text, std::size_t &pos) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
        ++pos;
        return byte;
    }
    if (byte >= 0xC2 && byte <= 0xDF && pos + 1 < text.size()) {
        const auto next = static_cast<unsigned char>(text[pos + 1]);
        if ((next & 0xC0) == 0x80) {
            pos += 2;
            return (char32_t{byte} & 0x1F) << 6 | (next & 0x3F);
        }
    }
    return decode_utf8(text, pos);
}

// How many characters of the folded query, from `at`, the lowercase mapping of `c` covers: its
// whole length when it lies there in full, else 0.
std::size_t match_char(char32_t c, const std::u32string &query, std::size_t at) {
    if (c < 0x80)
        return query[at] == ascii_lower(c) ? 1 : 0;
    if (const char32_t single = lowercase_single(c); single != 0)
        return query[at] == single ? 1 : 0;
    const std::u32string lower = lowercase_full(c);
    if (lower.size() > query.size() - at || query.compare(at, lower.size(), lower) != 0)
        return 0;
    return lower.size();
}

} // namespace

std::u32string fold_query(std::string_view query) {
    query = trim_white_space(query);
    std::u32string folded;
    for (std::size_t pos = 0; pos < query.size();)
        folded += lowercase_full(decode_utf8(query, pos));
    return folded;
}

void find_matches_in(const std::u32string &folded_query, std::string_view text, std::size_t paragraph,
                     std::vector<SearchMatch> &out) {
    if (folded_query.empty())
        return;
    for (std::size_t begin = 0; begin < text.size();) {
        // Most tries fail at an ASCII first character: settle those without decoding.
        const auto first = static_cast<unsigned char>(text[begin]);
        if (first < 0x80 && ascii_lower(first) != folded_query[0]) {
            ++begin;
            continue;
        }
        std::size_t pos = begin;
        std::size_t matched = 0;
        while (pos < text.size()) {
            const std::size_t n = match_char(next_char(text, pos), folded_query, matched);
            if (n == 0)
                break;
            matched += n;
            if (matched == folded_query.size())
                break;
        }
        if (matched == folded_query.size()) {
            out.push_back({paragraph, begin, pos});
            begin = pos; // past the match, which holds at least one character
        } else {
            next_char(text, begin);
        }
    }
}

std::vector<SearchMatch> find_matches(std::string_view query, const std::vector<Paragraph> &paragraphs) {
    std::vector<SearchMatch> matches;
    const std::u32string folded = fold_query(query);
    if (folded.empty())
        return matches;
    for (std::size_t i = 0; i < paragraphs.size(); ++i)
        find_matches_in(folded, paragraphs[i].text, i, matches);
    return matches;
}

std::optional<std::size_t> current_match(std::uint64_t search_match, std::size_t match_count) {
    if (match_count == 0)
        return std::nullopt;
    return search_match < match_count ? static_cast<std::size_t>(search_match) : match_count - 1;
}

std::uint64_t step_match(std::uint64_t search_match, std::size_t match_count, bool backwards) {
    if (match_count == 0)
        return search_match;
    const std::uint64_t n = match_count;
    // (search_match + 1) or (search_match + n - 1), modulo n, without overflowing.
    return (search_match % n + (backwards ? n - 1 : 1)) % n;
}

std::string search_counter_text(std::string_view query, std::uint64_t search_match, std::size_t match_count) {
    if (trim_white_space(query).empty())
        return {};
    if (match_count == 0)
        return "No matches";
    return std::to_string(*current_match(search_match, match_count) + 1) + " of " +
           std::to_string(match_count) + "  \u00B7  Enter for next";
}

} // namespace parlowen
