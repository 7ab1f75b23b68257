#pragma once
// Finding a typed text in a transcript's paragraphs without regard to letter case, and the keys
// of the search field. Pure functions; the matches are computed afresh whenever they are needed,
// so they follow a transcript that is still growing.

#include "transcript/transcript.h"

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parlowen {

// One occurrence: a paragraph's index and a byte range of its text (begin inclusive, end
// exclusive, both on character boundaries).
struct SearchMatch {
    std::size_t paragraph = 0;
    std::size_t begin = 0;
    std::size_t end = 0;
    bool operator==(const SearchMatch &) const = default;
};

// The query as it is compared: trimmed, and each character replaced by its full lowercase
// mapping (which may be several characters: "İ" gives "i" and a combining dot).
std::u32string fold_query(std::string_view query);

// Every match of the query, paragraph by paragraph and left to right; none when the query is
// empty after trimming. Only letter case is ignored: accents, punctuation and whitespace must be
// as typed. A text character matches only when its whole lowercase mapping lies inside the query,
// and matches never overlap ("aa" is found twice in "aaaa").
std::vector<SearchMatch> find_matches(std::string_view query, const std::vector<Paragraph> &paragraphs);

// The same for one text with an already folded query, appended to `out` under the index
// `paragraph`: for a caller that keeps the matches of the paragraphs that no longer change.
void find_matches_in(const std::u32string &folded_query, std::string_view text, std::size_t paragraph,
                     std::vector<SearchMatch> &out);

// The index of the current match: search_match, but at most the last match; none without matches.
std::optional<std::size_t> current_match(std::uint64_t search_match, std::size_t match_count);

// The match index after Enter (the next match) or Shift+Enter (the previous one), round the ends;
// unchanged without matches.
std::uint64_t step_match(std::uint64_t search_match, std::size_t match_count, bool backwards);

// The counter under the search field: "3 of 12  ·  Enter for next", "No matches", or nothing when
// the query is empty after trimming.
std::string search_counter_text(std::string_view query, std::uint64_t search_match, std::size_t match_count);

// What happened in the search field during one frame. Keys count only while the field has the
// keyboard focus, or when it lost it in this frame by that key.
struct SearchKeys {
    bool edited = false;   // the text was changed
    int enter_presses = 0; // Enter presses in this frame
    bool shift = false;    // Shift was held with Enter
    bool escape = false;
};

// A record that holds the search state (the App): the field's text, the current match's index
// (not clamped to the matches) and the one-shot request to bring the current match into view.
template <class T>
concept SearchHolder = requires(T &t) {
    { t.search_query } -> std::same_as<std::string &>;
    { t.search_match } -> std::same_as<std::uint64_t &>;
    { t.scroll_to_match } -> std::same_as<bool &>;
};

// Applies one frame of the search field's keys. An edit starts again at the first match; Enter or
// Shift+Enter steps once however often it was pressed in the frame; both ask for the current match
// to be shown. Escape empties the query, and Enter in the same frame then finds nothing to step
// to. `match_count` counts the matches of the query as this frame's edit left it.
template <SearchHolder T> void apply_search_keys(T &t, const SearchKeys &keys, std::size_t match_count) {
    if (keys.escape) {
        t.search_query.clear();
        t.search_match = 0;
        return;
    }
    if (keys.edited) {
        t.search_match = 0;
        t.scroll_to_match = true;
    }
    if (keys.enter_presses > 0 && match_count > 0) {
        t.search_match = step_match(t.search_match, match_count, keys.shift);
        t.scroll_to_match = true;
    }
}

} // namespace parlowen
