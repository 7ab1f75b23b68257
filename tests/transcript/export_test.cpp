/*
 * Pins down, through literal expected values, how transcript segments become subtitle cues and how
 * cues and paragraphs become SRT, WebVTT and plain text. Segments go through subtitle_cues first,
 * and the resulting cues feed srt_text and vtt_text, while the plain text outputs start from
 * paragraphs instead. The first two tests walk tables of cases; the last compares whole outputs,
 * line endings included. Limits are counted in characters, so several inputs use letters that take
 * two or three bytes in UTF-8.
 */
#include "transcript/export.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace parlowen;

namespace {

// Takes a string rather than a char because a kana letter is several bytes long in UTF-8. A count
// of zero or less gives an empty string.
std::string repeat(const std::string &piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// 100 characters in ten words: eight of nine letters fill 79 characters, the ninth would pass 84.
const std::string k100CharWords = "aaaaaaaaa bbbbbbbbb ccccccccc ddddddddd eeeeeeeee fffffffff ggggggggg "
                                  "hhhhhhhhh iiiiiiiii jjjjjjjjjj";
// Each line holds 39 characters; a fifth word would make it 49, past the line limit of 42.
const std::vector<std::string> k100CharLines = {"aaaaaaaaa bbbbbbbbb ccccccccc ddddddddd",
                                                "eeeeeeeee fffffffff ggggggggg hhhhhhhhh"};
// Exactly one full cue, two lines of 42 characters, so whatever follows it must open a new cue.
const std::string kKana84 = repeat("\u3042", 84);

TEST(SubtitleCues, CutLongSegmentsAndShareTheirTime) {
    const struct {
        const char *name;
        std::vector<Segment> segments;
        // Times are split by character count. For the 100 character case the cues count 79 and 20,
        // as the space between them is dropped, so the first gets 1000 * 79 / 99 = 797 ms after
        // truncation and ends at 1797. The last cue ends at the segment's own end, which absorbs
        // the rounding.
        std::vector<SubtitleCue> expected;
    } cases[] = {
        {"one short segment", {{" Hello there.", 1000, 2000}}, {{{"Hello there."}, 1000, 2000}}},
        {"100 characters: two cues by character share, remainder dropped",
         {{" " + k100CharWords, 1000, 2000}},
         {{k100CharLines, 1000, 1797}, {{"iiiiiiiii jjjjjjjjjj"}, 1797, 2000}}},
        {"zero length: every cue 1 ms from the segment's start",
         {{" " + k100CharWords, 5000, 5000}},
         {{k100CharLines, 5000, 5001}, {{"iiiiiiiii jjjjjjjjjj"}, 5000, 5001}}},
        {"an end before the start counts as zero length", {{" Hi.", 3000, 2000}}, {{{"Hi."}, 3000, 3001}}},
        {"no spaces: 84 characters, then the rest; lines of 42",
         {{kKana84 + repeat("\u3044", 16), 0, 10000}},
         {{{repeat("\u3042", 42), repeat("\u3042", 42)}, 0, 8400}, {{repeat("\u3044", 16)}, 8400, 10000}}},
        {"noise is skipped",
         {{" [music]", 0, 900}, {" Yes.", 1000, 1500}, {" ...", 1500, 1600}},
         {{{"Yes."}, 1000, 1500}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(subtitle_cues(c.segments), c.expected);
    }
}

TEST(WrapWords, BreaksBeforeTheWidthAndNeverInsideAWord) {
    const struct {
        const char *text;
        // Counted in characters, and a line may fill it completely: "one two" is 7 long and fits a
        // width of 7. A word longer than the width keeps a line to itself and overflows it.
        std::size_t width;
        std::vector<std::string> expected;
    } cases[] = {
        {"  one two  three ", 7, {"one two", "three"}},
        {"one two three", 8, {"one two", "three"}},
        {"one\u3000\u00A0two\tthree four", 100, {"one two three four"}}, // any whitespace run is one space
        {"a unbreakableword b", 5, {"a", "unbreakableword", "b"}},
        {"\u00E9\u00E9\u00E9 \u00E9\u00E9", 6, {"\u00E9\u00E9\u00E9 \u00E9\u00E9"}}, // characters, not bytes
        {"\u65E5\u672C\u8A9E\u3002", 3, {"\u65E5\u672C\u8A9E", "\u3002"}},
        {" \u3000 ", 10, {}},
        // Without spaces, line ends are dropped: in a subtitle file they would end the cue.
        {"\u65E5\u672C\r\n\n\u8A9E\n", 10, {"\u65E5\u672C\u8A9E"}},
        {"\u65E5\n\n\u672C", 1, {"\u65E5", "\u672C"}},
        // Other white space without spaces never starts or ends a line, nor fills one alone.
        {"\u65E5\t\t\t\t\u672C\u3000\u8A9E", 2, {"\u65E5", "\u672C", "\u8A9E"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(wrap_words(c.text, c.width), c.expected) << '"' << c.text << "\" at " << c.width;
}

TEST(ExportFormats, WriteTheFilesByteForByte) {
    EXPECT_EQ(subtitle_timestamp(65'250, ','), "00:01:05,250");
    EXPECT_EQ(subtitle_timestamp(65'250, '.'), "00:01:05.250");
    // Hours are padded to two digits but not capped at them, so 100 hours widens the field instead
    // of wrapping.
    EXPECT_EQ(subtitle_timestamp(360'000'007, ','), "100:00:00,007");

    // The second text contains "-->", the mark that separates the times of a cue. SRT is expected
    // to carry it unchanged, whereas WebVTT must escape it along with "<" and "&".
    const std::vector<Segment> segments = {{" Hello there.", 1000, 2000}, {" a < b && c --> d", 2000, 3000}};
    const auto cues = subtitle_cues(segments);
    EXPECT_EQ(srt_text(cues), "1\r\n00:00:01,000 --> 00:00:02,000\r\nHello there.\r\n\r\n"
                              "2\r\n00:00:02,000 --> 00:00:03,000\r\na < b && c --> d\r\n\r\n");
    EXPECT_EQ(vtt_text(cues), "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nHello there.\n\n"
                              "00:00:02.000 --> 00:00:03.000\na &lt; b &amp;&amp; c --&gt; d\n\n");
    EXPECT_EQ(srt_text(subtitle_cues({{" " + k100CharWords, 0, 1000}})),
              "1\r\n00:00:00,000 --> 00:00:00,797\r\n" + k100CharLines[0] + "\r\n" + k100CharLines[1] +
                  "\r\n\r\n2\r\n00:00:00,797 --> 00:00:01,000\r\niiiiiiiii jjjjjjjjjj\r\n\r\n");

    // 3'725'400 ms is 1 h 2 min 5.4 s and prints as 01:02:05, so the fraction is cut. The last
    // paragraph ends before it starts, which has no effect because only the start is printed; its
    // trailing whitespace is trimmed.
    const std::vector<Paragraph> paragraphs = {
        {"First.", 65'000, 66'000}, {"Late.", 3'725'400, 3'726'000}, {"Last words. \u3000 ", 360'000'000, 1}};
    EXPECT_EQ(plain_text(paragraphs),
              "[00:01:05]\nFirst.\n\n[01:02:05]\nLate.\n\n[100:00:00]\nLast words.\n");
    // No time stamps here, and no newline after the last paragraph, unlike plain_text.
    EXPECT_EQ(copy_all_text({{"A.", 0, 1}, {"B.", 5, 6}}), "A.\n\nB.");
    // The segments and paragraphs differ on purpose: " a < b && c --> d" is missing from the
    // expected text, which shows that Txt is built from the paragraphs. The Vtt check below passes
    // no paragraphs at all, so it depends on the segments alone.
    EXPECT_EQ(export_text(ExportFormat::Txt, segments, {{"Hello there.", 1000, 3000}}),
              "[00:00:01]\nHello there.\n");
    EXPECT_EQ(export_text(ExportFormat::Vtt, segments, {}), vtt_text(cues));
    EXPECT_EQ(export_format_from_extension("srt"), ExportFormat::Srt);
    // Matching is case-sensitive, and an unknown extension gives an empty optional.
    EXPECT_EQ(export_format_from_extension("SRT"), std::nullopt);
    EXPECT_EQ(export_extension(ExportFormat::Vtt), "vtt");
}

} // namespace
