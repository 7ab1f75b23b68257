/*
 * Checks the transcript search from query to key handling: finding matches, stepping between them,
 * wording the counter and applying one frame's keys. A match is a paragraph index with a start and
 * an exclusive end, both counted in bytes of the UTF-8 text. The selected match is a plain number
 * that may be out of range after the number of matches shrinks, so stepping and display each have
 * to bring it back into range.
 */
#include "transcript/search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace parlowen;

namespace {

// The times are zero because a match holds no time. Texts are taken by value so that they can be
// moved into the paragraphs.
std::vector<Paragraph> paragraphs_of(std::vector<std::string> texts) {
    std::vector<Paragraph> out;
    for (auto &text : texts)
        out.push_back({std::move(text), 0, 0});
    return out;
}

TEST(FindMatches, FoldsCaseOnlyAndNeverOverlaps) {
    const struct {
        const char *name;
        const char *query;
        std::vector<std::string> texts;
        std::vector<SearchMatch> expected;
    } cases[] = {
        {"surrounding spaces are trimmed; \u00DF matches in any case, not ss",
         "  stra\u00DFe ",
         {"Die Stra\u00DFe und STRA\u00DFE, nicht strasse."},
         {{0, 4, 11}, {0, 16, 23}}},
        {"ab in abab", "ab", {"abab"}, {{0, 0, 2}, {0, 2, 4}}},
        {"aa in aaaa: two, not three", "aa", {"aaaa"}, {{0, 0, 2}, {0, 2, 4}}},
        {"a query ending inside a character's lowercase form", "i", {"\u0130"}, {}},
        {"the whole lowercase form matches", "i\u0307", {"x\u0130"}, {{0, 1, 3}}},
        {"non-ASCII capitals", "\u00C4pfel", {"\u00E4PFEL \u00C4pfel"}, {{0, 0, 6}, {0, 7, 13}}},
        {"two inner spaces match only two spaces", "a  b", {"a b a  b"}, {{0, 4, 8}}},
        {"accents must match", "cafe", {"caf\u00E9"}, {}},
        {"paragraph by paragraph, up to the text's end",
         "x",
         {"x", "", "aXx"},
         {{0, 0, 1}, {2, 1, 2}, {2, 2, 3}}},
        {"longer than the text", "abc", {"ab"}, {}},
        {"only spaces find nothing", " \u3000 ", {"a b"}, {}},
        {"empty finds nothing", "", {"a"}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(find_matches(c.query, paragraphs_of(c.texts)), c.expected);
    }
}

// Stepping fits the stored number taken modulo the count, while current_match clamps it.
// UINT64_MAX is divisible by 3, so it counts as match 0 and a step back gives 2; clamping first
// would give 1. The remainder has to come before any addition, which would overflow here. With no
// matches the number stays as it was.
TEST(SearchSteps, EnterWrapsAndTheCounterShowsTheClampedMatch) {
    const struct {
        std::uint64_t match;
        std::size_t count;
        bool backwards;
        std::uint64_t expected;
    } steps[] = {
        {11, 12, false, 0}, {0, 12, true, 11},        {3, 12, false, 4},
        {3, 12, true, 2},   {5, 2, false, 0},         {5, 2, true, 0}, // 5 shows as the last of 2
        {5, 0, false, 5},   {UINT64_MAX, 3, true, 2},
    };
    for (const auto &s : steps)
        EXPECT_EQ(step_match(s.match, s.count, s.backwards), s.expected)
            << s.match << (s.backwards ? " back" : " on") << " of " << s.count;

    EXPECT_EQ(current_match(5, 2), 1u);
    EXPECT_EQ(current_match(0, 0), std::nullopt);
    EXPECT_EQ(search_counter_text("x", 2, 12), "3 of 12  \u00B7  Enter for next");
    EXPECT_EQ(search_counter_text("x", 5, 2), "2 of 2  \u00B7  Enter for next");
    EXPECT_EQ(search_counter_text("x", 0, 0), "No matches");
    EXPECT_EQ(search_counter_text(" \u00A0 ", 0, 0), "");
}

// Stands in for the application's state: apply_search_keys works on any type that has these three
// field names. The start values differ from what a reset gives, so an untouched field can be told
// from a cleared one.
struct SearchFields {
    std::string search_query = "word";
    std::uint64_t search_match = 4;
    bool scroll_to_match = false;
};

// Order within a frame matters. An edit resets the match to 0 before Enter steps, giving 1, and
// Escape clears the query before Enter is looked at, so nothing steps although 12 matches are
// passed in.
TEST(SearchSteps, KeysOfOneFrame) {
    const struct {
        const char *name;
        SearchKeys keys;
        std::size_t matches;
        std::string query;
        std::uint64_t match;
        bool scroll;
    } cases[] = {
        {"nothing happened", {}, 12, "word", 4, false},
        {"an edit starts at the first match", {.edited = true}, 12, "word", 0, true},
        {"three Enters in one frame are one step", {.enter_presses = 3}, 12, "word", 5, true},
        {"Shift+Enter steps back", {.enter_presses = 1, .shift = true}, 12, "word", 3, true},
        {"an edit and Enter: the second match", {.edited = true, .enter_presses = 1}, 12, "word", 1, true},
        {"Enter without matches does nothing", {.enter_presses = 1}, 0, "word", 4, false},
        {"Escape empties the query, Enter then has nothing",
         {.enter_presses = 1, .escape = true},
         12,
         "",
         0,
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SearchFields s;
        apply_search_keys(s, c.keys, c.matches);
        EXPECT_EQ(s.search_query, c.query);
        EXPECT_EQ(s.search_match, c.match);
        EXPECT_EQ(s.scroll_to_match, c.scroll);
    }
}

} // namespace
