/*
 * Checks how a growing list of segments is grouped into paragraphs, what counts as noise, and how
 * words are counted. rebuild_paragraphs groups a whole list at once and serves as the reference;
 * append_segment has to reach the same paragraphs one segment at a time. One table of cases
 * therefore drives both paths, and random lists then compare them after every append. Noise
 * segments stay in the segment list but add no text and no words, and they still take up an index,
 * which shows in the paragraph ranges.
 */
#include "transcript/transcript.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace parlowen;

namespace {

// The result has times * piece characters, not times: " x" repeated 223 times is 446 characters
// long.
std::string repeat(const std::string &piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Used by two tests: once with all segments grouped in one call, and once with the same segments
// appended singly, so a new case covers both paths.
struct ParagraphCase {
    const char *name;
    std::vector<Segment> segments;
    // The last two numbers of a paragraph are its segment range, first index included and end
    // index excluded. With noise at index 1 between two paragraphs, the ranges are 0 to 1 and 2 to
    // 3, and the noise belongs to neither.
    std::vector<Paragraph> expected;
};

// 449 scalars but 898 bytes: the length limits count characters, not bytes.
const std::string k449Chars = repeat("\u00E9", 448) + ".";
// One character more than k449Chars, which is enough to close the paragraph. Plain ASCII, so bytes
// and characters agree here.
const std::string k450Chars = repeat("e", 449) + ".";
// 2398 bytes but 1199 characters; counting bytes would put it past the limit of 1200 and split the
// paragraph too early.
const std::string k1199Chars = repeat("\u00E9", 1199);
const std::string k1200Chars = repeat("e", 1200);

// A gap runs from the end of the last speech to the start of the next, whatever noise lies
// between. In the "does not shorten the gap" case that is 3600 - 1000 = 2600 ms, which splits;
// measured from the end of the noise it would be 600 ms and would join. After a sentence end a
// much shorter pause is enough to split: 1100 ms does, while 2400 ms without one still joins.
const std::vector<ParagraphCase> kParagraphCases = {
    {"sentence end, short pause joins",
     {{" Hello.", 0, 1200}, {" How are you?", 1900, 3000}},
     {{"Hello. How are you?", 0, 3000, 0, 2}}},
    {"sentence end, pause of 1100 ms starts a paragraph",
     {{" Hello.", 0, 1200}, {" How are you?", 2300, 3000}},
     {{"Hello.", 0, 1200, 0, 1}, {"How are you?", 2300, 3000, 1, 2}}},
    {"no sentence end, 2400 ms joins",
     {{" and then", 0, 1000}, {" we left", 3400, 4000}},
     {{"and then we left", 0, 4000, 0, 2}}},
    {"no sentence end, 2500 ms starts a paragraph",
     {{" and then", 0, 1000}, {" we left", 3500, 4000}},
     {{"and then", 0, 1000, 0, 1}, {"we left", 3500, 4000, 1, 2}}},
    {"a closing quote and trailing space still end the sentence",
     {{" He said word.\u201D \u3000", 0, 1000}, {" Then", 2200, 3000}},
     {{"He said word.\u201D", 0, 1000, 0, 1}, {"Then", 2200, 3000, 1, 2}}},
    {"closing marks stack up: ?\") ends the sentence",
     {{" He asked (\"why?\")", 0, 1000}, {" Then", 2200, 3000}},
     {{"He asked (\"why?\")", 0, 1000, 0, 1}, {"Then", 2200, 3000, 1, 2}}},
    {"a letter after the quote is no sentence end",
     {{" He said word.\u201Dx", 0, 1000}, {" then", 2200, 3000}},
     {{"He said word.\u201Dx then", 0, 3000, 0, 2}}},
    {"nothing left after the closing marks is no sentence end",
     {{" \u00BB\"", 0, 1000}, {" then", 2200, 3000}},
     {{"\u00BB\" then", 0, 3000, 0, 2}}},
    {"noise in between does not shorten the gap",
     {{" and then", 0, 1000}, {" [silence]", 1000, 3000}, {" we left", 3600, 4000}},
     {{"and then", 0, 1000, 0, 1}, {"we left", 3600, 4000, 2, 3}}},
    {"noise in between does not hide the sentence end before it",
     {{" Hello.", 0, 1000}, {" [laughs]", 1000, 2000}, {" Yes.", 2500, 3000}},
     {{"Hello.", 0, 1000, 0, 1}, {"Yes.", 2500, 3000, 2, 3}}},
    {"noise inside a paragraph lies in its range, noise after its last speech does not",
     {{" and", 0, 1000}, {" [laughs]", 1000, 1200}, {" then", 1300, 2000}, {" (coughs)", 2000, 2100}},
     {{"and then", 0, 2000, 0, 3}}},
    {"overlapping times give a gap of 0",
     {{" Hello.", 0, 2000}, {" Again.", 1500, 2500}},
     {{"Hello. Again.", 0, 2500, 0, 2}}},
    {"only noise gives no paragraphs",
     {{"[silence]", 0, 1},
      {" (laughs)", 1, 2},
      {" - ", 2, 3},
      {" ...", 3, 4},
      {"   ", 4, 5},
      {" \u266A \u266A", 5, 6}},
     {}},
    {"text is joined unchanged and trimmed only at the paragraph's ends",
     {{"\u3000 one ", 0, 1000}, {"  two\u00A0", 1000, 2000}},
     {{"one   two", 0, 2000, 0, 2}}},
    {"449 characters after a sentence end still take a segment",
     {{k449Chars, 0, 1000}, {" Next", 1000, 2000}},
     {{k449Chars + " Next", 0, 2000, 0, 2}}},
    {"450 characters after a sentence end take no more, even without a pause",
     {{k450Chars, 0, 1000}, {" Next", 1000, 2000}},
     {{k450Chars, 0, 1000, 0, 1}, {"Next", 1000, 2000, 1, 2}}},
    {"1199 characters without a sentence end still take a segment",
     {{k1199Chars, 0, 1000}, {" next", 1000, 2000}},
     {{k1199Chars + " next", 0, 2000, 0, 2}}},
    {"1200 characters without a sentence end take no more",
     {{k1200Chars, 0, 1000}, {" next", 1000, 2000}},
     {{k1200Chars, 0, 1000, 0, 1}, {"next", 1000, 2000, 1, 2}}},
};

TEST(RebuildParagraphs, GroupsSegmentsByPauseSentenceEndAndLengthAndNotesTheirRange) {
    for (const auto &c : kParagraphCases) {
        SCOPED_TRACE(c.name);
        // Compares text, times and segment ranges together, so a wrong range fails even where the
        // text is right.
        EXPECT_EQ(rebuild_paragraphs(c.segments), c.expected);
    }
}

// Two kinds of text count as noise once the outer whitespace is trimmed: a single bracketed tag,
// and text made only of filler marks and plain spaces. A tag must close exactly at the end, so
// "(laughs" and "(a) (b)" are speech. Text with nothing left after trimming is noise as well.
TEST(IsNoise, TellsTagsAndFillerFromSpeech) {
    const struct {
        const char *text;
        bool noise;
    } cases[] = {
        {"", true},
        {" \t\u3000\u00A0", true},
        {"[silence]", true},
        {" (laughs) ", true},
        {"()", true},
        {" - ", true},
        {" ...", true},
        {" * \u266A\u266A *", true},
        {" (laughs) Yes.", false},
        {"[music] [applause]", false}, // its first "]" is not its last character
        {"(a) (b)", false},
        {"(laughs", false},
        {" \u266A la \u266A", false},
        {".\u00A0.", false}, // only the plain space counts as filler inside the text
        {" Hello", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(is_noise(c.text), c.noise) << '"' << c.text << '"';
}

// A minimal owner of transcript state. It has no base class and no conversions, so append_segment,
// clear_transcript and the word_count call on it can only accept it as templates; the member names
// are what they have to work with and should not be changed on their own.
struct Holder {
    std::vector<Segment> segments;
    std::vector<Paragraph> paragraphs;
    ParagraphTail paragraph_tail;
    Corrections corrections;
};

TEST(Transcript, AppendKeepsParagraphsInStepAndWordsCountAtUnicodeWhitespace) {
    Holder t;
    // Three words, split at an ideographic space and a no-break space. The laugh adds none, the
    // line separator in the third segment gives two more, and " six" makes the total 6.
    append_segment(t, {" one\u3000two\u00A0three", 0, 1000});
    append_segment(t, {" (laughs)", 1000, 1500});
    append_segment(t, {" four\u2028five.", 1200, 2000});
    // Starts 7000 ms after "five." ends, which is what makes the second paragraph.
    append_segment(t, {" six", 9000, 9500});
    EXPECT_EQ(t.segments.size(), 4u);
    EXPECT_EQ(t.paragraphs, rebuild_paragraphs(t.segments));
    EXPECT_EQ(t.paragraphs.size(), 2u);
    EXPECT_EQ(word_count(t), 6u);

    // Emptying the vectors is not enough: the append that follows must behave as on a new holder,
    // with no words left over from before.
    clear_transcript(t);
    EXPECT_TRUE(t.segments.empty());
    EXPECT_TRUE(t.paragraphs.empty());
    append_segment(t, {" [music]", 0, 1000});
    EXPECT_EQ(word_count(t), 0u);
}

// Appending regroups only the last paragraph; after every append the result must be what
// grouping all segments from scratch gives. Random lists built from pieces that exercise every
// rule: pauses on both sides of both limits, overlaps, sentence ends behind closing marks, noise,
// paragraphs that reach the length limits, Unicode whitespace, and a character whose bytes are
// split between two segments.
TEST(Transcript, AppendingGivesWhatRebuildingGives) {
    // Short pieces of 2 or 3 characters after the long ones land paragraphs on the limits exactly.
    const std::vector<std::string> pieces = {" Hello.",
                                             " and then",
                                             " he said word.\u201D",
                                             " why?\")",
                                             " (laughs)",
                                             " [music] [applause]",
                                             "   ",
                                             " ...",
                                             "\u3000\u65E5\u672C\u3002",
                                             " x\xE3\x80",
                                             "\x80 y",
                                             " a",
                                             " b.",
                                             " c\u00A0",
                                             " d.\u00A0",
                                             repeat(" x", 223),
                                             repeat(" x", 222) + ".",
                                             repeat(" \u00E9", 597)};
    // The negative value makes a segment start before the previous one has ended. 1700 lies
    // between the two limits, so the outcome depends on whether the text before it ends a
    // sentence.
    const std::vector<std::int64_t> pauses = {-700, 0, 400, 999, 1000, 1700, 2499, 2500, 4000};
    // Zero gives segments whose start and end are the same.
    const std::vector<std::int64_t> lengths = {0, 300, 2000};
    // The fixed seed makes a failure repeatable. The generator's sequence is set by the C++
    // standard but that of uniform_int_distribution is not, so another standard library may
    // produce other lists.
    std::mt19937 random(12);
    // Captures the generator by reference so that each call advances the same sequence. The bounds
    // are inclusive, hence the - 1, and the list must not be empty, because the unsigned size
    // would wrap around.
    const auto pick = [&random](const auto &list) {
        return list[std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(random)];
    };
    for (int list = 0; list < 200; ++list) {
        Holder t;
        std::int64_t end = 0;
        for (int i = 0; i < 40; ++i) {
            // Measured from the previous segment's end even if that one was noise, so the gap
            // between two stretches of speech can be longer than any single pause in the list.
            const std::int64_t start = end + pick(pauses);
            end = start + pick(lengths);
            // When the piece ending in \xE3\x80 is followed directly by the one starting with
            // \x80, the joined bytes form U+3000. That whitespace exists only in the joined text,
            // so neither segment can be judged for it alone.
            append_segment(t, {pick(pieces), start, end});
            const auto expected = rebuild_paragraphs(t.segments);
            // Checked after every append and fatal on the first mismatch, since later paragraphs
            // build on the current ones; the message then names the append that went wrong.
            ASSERT_EQ(t.paragraphs, expected) << "list " << list << ", segment " << i;
            ASSERT_EQ(word_count(t), word_count(expected)) << "list " << list << ", segment " << i;
        }
    }

    // The limits of the table above, exactly.
    for (const auto &c : kParagraphCases) {
        SCOPED_TRACE(c.name);
        // A new holder for each case, so that no paragraph state carries over from the one before.
        Holder t;
        for (const Segment &segment : c.segments)
            append_segment(t, segment);
        EXPECT_EQ(t.paragraphs, c.expected);
    }

    // Segments added behind append_segment's back are taken in with the next append.
    Holder t;
    append_segment(t, {" One.", 0, 1000});
    // Leaves the paragraphs one segment behind. The next append has to notice this: " Two." comes
    // 4000 ms after a sentence end and opens a paragraph, and " three" follows 100 ms later and
    // joins it. If it were missed, the count below would be 2 instead of 3.
    t.segments.push_back({" Two.", 5000, 6000});
    append_segment(t, {" three", 6100, 7000});
    EXPECT_EQ(t.paragraphs, rebuild_paragraphs(t.segments));
    EXPECT_EQ(word_count(t), 3u);
}

} // namespace
