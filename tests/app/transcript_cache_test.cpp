// What the transcript panel keeps between frames must stay what it would compute afresh: the
// search matches of a growing, restarted or re-queried transcript, and the wrapped lines of a
// paragraph.

#include "app/transcript_cache.h"
#include "app/transcript_view.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>

namespace parlowen {
namespace {

// Segments whose pauses make a new paragraph every third one; "harbour" in every fifth.
Segment segment_at(int i, const char *extra = "") {
    std::string text = " we walked to the harbour";
    if (i % 5 != 0)
        text = " and then we talked for a while";
    text += extra;
    text += i % 3 == 2 ? "." : ",";
    const std::int64_t start = std::int64_t{i} * 3000 + (i % 3 == 0 ? 2000 : 0);
    return {text, start, start + 2500};
}

TEST(SearchCache, FollowsAGrowingTranscriptAnotherRunAndAnotherQuery) {
    Job job;
    job.id = 4;
    job.started_at = std::chrono::steady_clock::now();
    SearchCache cache;
    EXPECT_TRUE(update_matches(cache, &job, "Harbour").empty());
    for (int i = 0; i < 40; ++i) {
        append_segment(job, segment_at(i));
        ASSERT_EQ(update_matches(cache, &job, "Harbour"), find_matches("Harbour", job.paragraphs)) << i;
    }
    EXPECT_EQ(cache.matches.size(), 8u);

    // Another query over the same text, and back.
    EXPECT_EQ(update_matches(cache, &job, "talked"), find_matches("talked", job.paragraphs));
    EXPECT_EQ(update_matches(cache, &job, "Harbour"), find_matches("Harbour", job.paragraphs));

    // A new run of the same file with other words, which grows past the old length before the
    // cache looks again: nothing of the old run may survive.
    clear_transcript(job);
    job.started_at = *job.started_at + std::chrono::seconds(1);
    for (int i = 0; i < 45; ++i)
        append_segment(job, segment_at(i + 1, " near the harbour"));
    EXPECT_EQ(update_matches(cache, &job, "Harbour"), find_matches("Harbour", job.paragraphs));

    // Another job with the same id counts, and no job gives nothing.
    Job other;
    other.id = 5;
    append_segment(other, segment_at(0));
    EXPECT_EQ(update_matches(cache, &other, "Harbour"), find_matches("Harbour", other.paragraphs));
    EXPECT_TRUE(update_matches(cache, nullptr, "Harbour").empty());
}

TEST(SelectedText, TakesThePiecesOfEachParagraphInTextOrderAndFollowsTheTranscript) {
    Job job;
    job.id = 2;
    job.paragraphs = {{"Grüße aus Köln.", 0, 1}, {"Zweiter Absatz.", 2, 3}, {"Dritter.", 4, 5}};
    struct Case {
        TextPoint anchor, caret;
        const char *text;
    };
    const Case cases[] = {
        {{0, 0}, {0, 7}, "Grüße"},                                    // 'ü' and 'ß' are two bytes each
        {{0, 12}, {2, 7}, "Köln.\n\nZweiter Absatz.\n\nDritter"},    // across paragraphs
        {{2, 7}, {0, 12}, "Köln.\n\nZweiter Absatz.\n\nDritter"},    // dragged upwards
        {{1, 15}, {2, 0}, "\n\n"},                                   // a paragraph end to the next start
        {{1, 3}, {1, 3}, ""},                                         // a click selects nothing
        {{0, 2}, {0, 5}, "ü"},                                         // an end inside 'ß' moves before it
        {{1, 0}, {9, 0}, "Zweiter Absatz.\n\nDritter."},               // past the end: to the end
    };
    for (const Case &c : cases) {
        TextSelection selection{stamp_of(job), c.anchor, c.caret};
        const auto [from, to] = ordered_selection(selection, job);
        EXPECT_EQ(selected_text(job.paragraphs, from, to), c.text) << c.text;
    }
    // A selection made in another job, or in an earlier run of this one, selects nothing here.
    TextSelection elsewhere{stamp_of(job), {0, 0}, {2, 3}};
    elsewhere.of.job = 3;
    EXPECT_EQ(ordered_selection(elsewhere, job).first, ordered_selection(elsewhere, job).second);
    TextSelection earlier{stamp_of(job), {0, 0}, {2, 3}};
    job.started_at = std::chrono::steady_clock::now();
    EXPECT_EQ(ordered_selection(earlier, job).first, ordered_selection(earlier, job).second);
}

TEST(TranscriptColumn, AWideAreaCentresAReadableLineAndANarrowOneUsesItsWidth) {
    // Characters of 7.5 points: a line of 80 is 600 wide, the block with the times 672.
    const struct {
        float area, left, wrap;
    } cases[] = {
        {1200, 264, 600}, // centred
        {1201, 264, 600}, // on a whole point
        {672, 0, 600},    // exactly the block
        {500, 0, 428},    // narrower: the whole width
        {50, 0, 1},       // not even the times fit
    };
    for (const auto &c : cases) {
        const TranscriptColumn column = transcript_column(c.area, 8.0f, 7.5f);
        EXPECT_EQ(column.left, c.left) << c.area;
        EXPECT_EQ(column.wrap_width, c.wrap) << c.area;
    }
}

TEST(KeptParagraphs, OnlyTheSameRunGrowingKeepsAllButItsLastParagraph) {
    const auto t0 = std::chrono::steady_clock::now();
    const TranscriptStamp before{4, t0, 30, 10, 120};
    const struct {
        TranscriptStamp now;
        std::size_t kept;
    } cases[] = {
        {{4, t0, 30, 10, 120}, 10},                        // unchanged
        {{4, t0, 31, 10, 180}, 9},                         // the last paragraph grew
        {{4, t0, 31, 11, 40}, 9},                          // a new paragraph
        {{4, t0, 2, 1, 40}, 0},                            // emptied and started again
        {{4, t0 + std::chrono::seconds(1), 40, 12, 9}, 0}, // another run
        {{5, t0, 30, 10, 120}, 0},                         // another job
    };
    for (const auto &c : cases)
        EXPECT_EQ(kept_paragraphs(before, c.now), c.kept) << c.now.segments << " " << c.now.paragraphs;
    EXPECT_EQ(kept_paragraphs(TranscriptStamp{}, before), 0u);
}

// Dear ImGui's own font (no install_look): the wrapping rules do not depend on the face.
class WrapRows : public ::testing::Test {
  protected:
    void SetUp() override {
        ImGui::CreateContext();
        unsigned char *pixels = nullptr;
        int w = 0, h = 0;
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        font = ImGui::GetIO().Fonts->Fonts[0];
    }
    void TearDown() override { ImGui::DestroyContext(); }
    float width_of(std::string_view s) const {
        return font->CalcTextSizeA(font->FontSize, FLT_MAX, 0, s.data(), s.data() + s.size()).x;
    }
    ImFont *font = nullptr;
};

TEST_F(WrapRows, LinesFitTheWidthAndLoseOnlyTheBlanksAndFeedsBetweenThem) {
    const std::string texts[] = {
        "Hello there.",
        "We walked down to the harbour, where the boats were, and talked until the evening came over "
        "the town and the lights went on one by one.",
        "Supercalifragilisticexpialidocious-antidisestablishmentarianism is one long word.",
        "First line\nsecond line after a feed\n\nand one after an empty line",
        "\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x81\xAE\xE6\xB8\xAF\xE3\x81\xAF\xE6\x9C\x9D\xE3\x81\x8B\xE3\x82\x89"
        "\xE8\xB3\x91\xE3\x82\x84\xE3\x81\x8B\xE3\x81\xA7\xE3\x81\x99\xE3\x80\x82",
        "",
    };
    const float width = 120.0f;
    for (const std::string &text : texts) {
        std::vector<RowSpan> rows;
        wrap_rows(font, text, width, rows);
        ASSERT_FALSE(rows.empty()) << text;
        std::size_t pos = 0;
        for (const RowSpan &row : rows) {
            // Between two lines only blanks and one line feed are left out.
            for (; pos < row.begin; ++pos)
                EXPECT_TRUE(text[pos] == ' ' || text[pos] == '\n') << text << " at " << pos;
            EXPECT_LE(row.begin, row.end);
            const std::string_view line(text.data() + row.begin, row.end - row.begin);
            // A line is never wider than the width, unless it holds one character that is.
            if (line.size() > 1 && (static_cast<unsigned char>(line[0]) < 0x80 || line.size() > 3)) {
                EXPECT_LE(width_of(line), width + 0.5f) << line;
            }
            EXPECT_EQ(line.find('\n'), std::string_view::npos);
            pos = row.end;
        }
        EXPECT_EQ(pos, text.size()) << text;
    }

    std::vector<RowSpan> rows;
    wrap_rows(font, "First line\nsecond line after a feed\n\nand one after an empty line", 1000.0f, rows);
    ASSERT_EQ(rows.size(), 4u); // the empty line between two feeds is a line of its own
    EXPECT_EQ(rows[2].begin, rows[2].end);
}

} // namespace
} // namespace parlowen
