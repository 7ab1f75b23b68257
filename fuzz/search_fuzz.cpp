// The search on any query and paragraphs: matches in order, never overlapping, within their
// paragraph and on character boundaries; an empty query finds nothing.
#include "transcript/search.h"

#include "fuzz_input.h"
#include "util/unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace parlowen;
    FuzzedDataProvider in(data, size);
    const std::string query = in.ConsumeRandomLengthString(64);
    std::vector<Paragraph> paragraphs;
    while (in.remaining_bytes() > 0 && paragraphs.size() < 64)
        paragraphs.push_back({in.ConsumeRandomLengthString(400), 0, 0});

    const std::vector<SearchMatch> matches = find_matches(query, paragraphs);
    if (fold_query(query).empty())
        fuzz::require(matches.empty(), "matches for an empty query");
    for (std::size_t i = 0; i < matches.size(); ++i) {
        const SearchMatch &m = matches[i];
        fuzz::require(m.paragraph < paragraphs.size(), "a match past the last paragraph");
        const std::string &text = paragraphs[m.paragraph].text;
        fuzz::require(m.begin < m.end && m.end <= text.size(), "a match outside its text");
        // Paragraph texts are always valid UTF-8 (the recogniser's text is repaired); in other
        // bytes a stray continuation byte is a character of its own.
        if (is_valid_utf8(text))
            fuzz::require(fuzz::on_boundary(text, m.begin) && fuzz::on_boundary(text, m.end),
                          "a match inside a character");
        if (i > 0) {
            const SearchMatch &p = matches[i - 1];
            fuzz::require(p.paragraph < m.paragraph || (p.paragraph == m.paragraph && p.end <= m.begin),
                          "matches out of order or overlapping");
        }
    }
    return 0;
}
