// The sample transcripts of the screenshot mode: their counts, times and paragraph marks, and how
// their segments are timed so that the paragraphs split at the marks.

#include "shots/shots.h"
#include "transcript/transcript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace parlowen {
namespace {

// The same argument lists go to parse_shots_args, which tells whether screenshots were asked for
// and into which folder, and to app_args_for_shots, which gives what the App is told. Sample
// lines, each a start in seconds and a text that may begin with bars, go through sample_segments
// to timed segments and on through rebuild_paragraphs to paragraphs. One test pins the timing on
// three short lines, another the fixed content of four samples and the paragraphs their marks must
// begin.
TEST(ShotsArgs, TheModeRunsWithAFolderAndTheAppHearsOnlyTheTheme) {
    using Args = std::vector<std::string>;
    const struct {
        Args args;
        bool asked;
        // Kept apart from asked: a missing or empty folder name leaves this without a value, while
        // the mode still counts as asked for.
        std::optional<std::string> folder;
        Args app_args;
    } cases[] = {
        {{}, false, {}, {}},
        {{"--auto-update", "--shots", "out"}, true, "out", {}},
        {{"--shots"}, true, {}, {}}, // the flag without a folder
        {{"--shots", ""}, true, {}, {}},
        {{"a.mp3", "--shots", "out", "--theme", "dark"}, true, "out", {"--theme", "dark"}},
        {{"--shots", "one", "--shots", "two"}, true, "one", {}}, // the first counts
        {{"--theme", "light", "--theme", "dark", "--shots", "x"}, true, "x", {"--theme", "light"}},
    };
    for (const auto &c : cases) {
        const std::string where = ::testing::PrintToString(c.args);
        const ShotsArgs got = parse_shots_args(c.args);
        EXPECT_EQ(got.asked, c.asked) << where;
        EXPECT_EQ(got.folder.has_value(), c.folder.has_value()) << where;
        // Both are checked before being dereferenced; a mismatch has already been reported by the
        // line above.
        if (got.folder && c.folder) {
            EXPECT_EQ(got.folder->string(), *c.folder) << where;
        }
        EXPECT_EQ(app_args_for_shots(c.args), c.app_args) << where;
    }
}

TEST(Samples, SegmentsAreTimedLikeTheRecognisersWithLongerPausesBeforeMarks) {
    const std::vector<SampleLine> lines{{0, "One."}, {5, "| Two."}, {9, "||  Three."}};
    // One." ends at 3400 and "Two." starts at 5000, a pause of 1600 ms; from 7400 to 9000 it is
    // 1600 again, so two bars pause no longer than one. Bars and the spaces after them give way to
    // a single leading space.
    const std::vector<Segment> want{{" One.", 0, 3400}, {" Two.", 5000, 7400}, {" Three.", 9000, 12600}};
    EXPECT_EQ(sample_segments(lines), want);
}

TEST(Samples, ListsHaveTheirCountsStartsMarksAndSearchWords) {
    struct Case {
        const char *name;
        const std::vector<SampleLine> &lines;
        std::vector<int> starts;
        std::size_t marks, budget;
    } cases[] = {
        {"meeting",
         sample_meeting(),
         {0, 3, 8, 14, 19, 25, 31, 34, 40, 44, 51, 57, 62, 70, 73, 77, 82, 89, 96, 101},
         5,
         1},
        {"lecture",
         sample_lecture(),
         {2210, 2216, 2222, 2228, 2236, 2240, 2245, 2252, 2260, 2266, 2270, 2277, 2283, 2289, 2294},
         1,
         0},
        {"interview", sample_interview(), {0, 6, 11, 19, 23, 27, 34, 40, 47, 51, 56, 62, 70, 74, 81}, 7, 4},
        {"podcast", sample_podcast(), {0, 6, 13, 16, 21, 25, 32, 38, 42, 49, 54, 60, 67, 70, 75}, 7, 0},
    };
    for (const auto &c : cases) {
        std::vector<int> starts;
        std::size_t marks = 0, budget = 0;
        for (const auto &line : c.lines) {
            starts.push_back(line.start_s);
            marks += line.text.starts_with('|');
            std::string lower(line.text);
            // tolower is undefined for negative values, which bytes outside ASCII can be as plain
            // char, hence the unsigned parameter.
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char ch) { return std::tolower(ch); });
            for (auto at = lower.find("budget"); at != std::string::npos; at = lower.find("budget", at + 1))
                ++budget;
        }
        // Comparing whole vectors also fixes the number of lines and their order.
        EXPECT_EQ(starts, c.starts) << c.name;
        EXPECT_EQ(marks, c.marks) << c.name;
        EXPECT_EQ(budget, c.budget) << c.name;

        // Every marked line begins a paragraph of its own.
        const std::vector<Segment> segments = sample_segments(c.lines);
        const std::vector<Paragraph> paragraphs = rebuild_paragraphs(segments);
        // segments[i] is taken as the segment of line i, so sample_segments must give one segment
        // per line, in order.
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            if (!c.lines[i].text.starts_with('|'))
                continue;
            // The start time identifies the paragraph, as no two lines of a sample share one.
            // Paragraphs that begin at unmarked lines are not counted as errors.
            const bool begins = std::any_of(paragraphs.begin(), paragraphs.end(), [&](const Paragraph &p) {
                return p.start_ms == segments[i].start_ms;
            });
            EXPECT_TRUE(begins) << c.name << " line " << i;
        }
    }
}

} // namespace
} // namespace parlowen
