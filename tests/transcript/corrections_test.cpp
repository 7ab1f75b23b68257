/*
 * Checks corrections of paragraph texts against the segments they were heard from: making them,
 * undoing and redoing, growth, restoring, and how search, copying and export read them. Segments
 * go into a Holder through append_segment, which builds the paragraphs step by step; correct,
 * undo, redo and restore_corrections then change that same Holder. The central rule is that this
 * step-by-step state equals one built afresh from the segments with the corrections applied. A
 * correction is tied to a half-open range of segments, so it stays in place while its paragraph
 * grows. The last two tests follow corrected words into subtitle segments and cues, first with
 * fixed cases, then with random transcripts.
 */
#include "transcript/corrections.h"
#include "transcript/export.h"
#include "transcript/search.h"

#include "util/unicode.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

using namespace parlowen;

namespace {

// The state the transcript functions work on. The type is local to this test, so functions that
// accept it have to be templates that find the parts by member name; renaming a member here can
// stop them compiling.
struct Holder {
    std::vector<Segment> segments;
    std::vector<Paragraph> paragraphs;
    ParagraphTail paragraph_tail;
    Corrections corrections;
};

// Goes through append_segment rather than filling the lists directly, so that the paragraphs,
// their tail and the word count come about step by step, as expect_consistent needs for its
// comparison.
Holder holder_of(const std::vector<Segment> &segments) {
    Holder t;
    for (const Segment &s : segments)
        append_segment(t, s);
    return t;
}

// Three paragraphs: segments [0, 2), [3, 5) with the music between them outside both, and [5, 6).
const std::vector<Segment> kHarbour = {
    {" The harbour opens at nine.", 0, 2000},
    {" Boats leave at ten.", 2100, 4000},
    {" [music]", 4000, 9000},
    {" Tickets are sold", 9000, 11000},
    {" at the pier.", 11000, 12500},
    {" Thank you.", 20000, 21000},
};
// The heard texts lose the space before the first segment, while the space that starts the second
// one parts the two sentences.
const std::string kHeard0 = "The harbour opens at nine. Boats leave at ten.";
const std::string kHeard1 = "Tickets are sold at the pier.";
const std::string kHeard2 = "Thank you.";

std::vector<std::string> texts_of(const Holder &t) {
    std::vector<std::string> out;
    for (const Paragraph &p : t.paragraphs)
        out.push_back(p.text);
    return out;
}

// Kept apart from the texts, because a paragraph corrected to nothing has an empty text and is
// still marked.
std::vector<bool> marks_of(const Holder &t) {
    std::vector<bool> out;
    for (const Paragraph &p : t.paragraphs)
        out.push_back(p.corrected);
    return out;
}

// What the paragraphs must be whatever happened before: built afresh, corrections applied; and the
// running word count that of the texts shown.
void expect_consistent(const Holder &t) {
    // The corrections go on after the rebuild, since rebuilding knows only the segments and gives
    // the heard texts.
    std::vector<Paragraph> expected = rebuild_paragraphs(t.segments);
    apply_corrections(t.segments, expected, t.corrections.items);
    EXPECT_EQ(t.paragraphs, expected);
    EXPECT_EQ(word_count(t), word_count(t.paragraphs));
}

// One call of set_correction. No text means going back to what was heard, which differs from a
// text of whitespace alone: that one is a correction and leaves the paragraph empty.
struct Edit {
    std::size_t paragraph;
    std::optional<std::string> text;
};

// Each case starts from a fresh kHarbour and makes its edits in order. In the first, paragraph 1
// gives the item {3, 5}: segment 2 is music and belongs to no paragraph, so the second paragraph
// starts at segment 3.
TEST(Corrections, SetKeepsWhatWasHeardAndGoesBackToIt) {
    const struct {
        const char *name;
        std::vector<Edit> edits;
        // One entry for each edit, in the same order: what set_correction returned.
        std::vector<bool> changed;
        std::vector<std::string> texts;
        // What is kept at the end: first segment, the segment after the last one covered, and the
        // trimmed text.
        std::vector<Correction> items;
    } cases[] = {
        {"a correction is shown, trimmed, and kept with the segments it covers",
         {{1, "  Tickets are sold at the quay.\n"}},
         {true},
         {kHeard0, "Tickets are sold at the quay.", kHeard2},
         {{3, 5, "Tickets are sold at the quay."}}},
        {"the heard text, or the same text again, changes nothing",
         {{1, " " + kHeard1 + " "}, {0, "Open at nine."}, {0, "Open at nine."}},
         {false, true, false},
         {"Open at nine.", kHeard1, kHeard2},
         {{0, 2, "Open at nine."}}},
        {"nothing, or the heard text, goes back",
         {{0, "Open at nine."}, {0, std::nullopt}, {2, "Thanks."}, {2, kHeard2}},
         {true, true, true, true},
         {kHeard0, kHeard1, kHeard2},
         {}},
        {"going back where nothing was corrected, or past the end, does nothing",
         {{1, std::nullopt}, {3, "Lost."}},
         {false, false},
         {kHeard0, kHeard1, kHeard2},
         {}},
        {"whitespace alone leaves the paragraph in place, empty",
         {{2, " \u3000\n"}},
         {true},
         {kHeard0, kHeard1, ""},
         {{5, 6, ""}}},
        {"a second correction replaces the first; corrections stay in paragraph order",
         {{2, "Thanks."}, {0, "Open."}, {2, "Thanks all."}},
         {true, true, true},
         {"Open.", kHeard1, "Thanks all."},
         {{0, 2, "Open."}, {5, 6, "Thanks all."}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Holder t = holder_of(kHarbour);
        std::vector<bool> changed;
        // Carried from edit to edit, so that each comparison sees the effect of a single call.
        std::uint64_t revision = t.corrections.revision;
        for (const Edit &e : c.edits) {
            changed.push_back(set_correction(t, e.paragraph, e.text));
            // The revision has to move exactly when the call reports a change: a reader that
            // compares revisions would miss a silent change, and would redo its work for nothing
            // if an edit without effect moved it.
            EXPECT_EQ(t.corrections.revision != revision, changed.back()) << "edit " << changed.size();
            revision = t.corrections.revision;
        }
        EXPECT_EQ(changed, c.changed);
        EXPECT_EQ(texts_of(t), c.texts);
        EXPECT_EQ(t.corrections.items, c.items);
        // The mark is checked against the expected items, not the ones in the holder, so a wrong
        // item cannot vouch for a wrong mark.
        for (std::size_t i = 0; i < t.paragraphs.size(); ++i) {
            EXPECT_EQ(t.paragraphs[i].corrected,
                      find_correction(c.items, t.paragraphs[i].first_segment) != nullptr);
            // Read from the segments, so a correction must not alter it. The list has one text for
            // each paragraph of kHarbour and has to change together with it.
            EXPECT_EQ(heard_text(t.segments, t.paragraphs[i]), (std::vector{kHeard0, kHeard1, kHeard2}[i]));
        }
        expect_consistent(t);
        EXPECT_TRUE(t.corrections.history.steps.empty()); // set_correction is no undo step
    }
}

// One action with what it must give. Undo and Redo take no paragraph or text; their rows hold 0
// and {} there only to reach the later fields.
struct Step {
    enum Kind { Correct, Undo, Redo } kind;
    std::size_t paragraph = 0;
    std::optional<std::string> text;
    std::optional<std::size_t> gives; // the index the step names, or none for nothing done
    std::vector<std::string> texts;   // the paragraphs afterwards
};

// The third case shows the branching: after two undos, correcting paragraph 2 starts a new line of
// history, so redo gives nothing, one undo gives paragraph 2, and the next finds no step left.
TEST(Corrections, UndoAndRedoTakeOneCorrectionAtATime) {
    const struct {
        const char *name;
        std::vector<Step> steps;
    } cases[] = {
        {"two paragraphs back and forth, and nothing past either end",
         {{Step::Correct, 0, "Open.", 0, {"Open.", kHeard1, kHeard2}},
          {Step::Correct, 2, "Bye.", 2, {"Open.", kHeard1, "Bye."}},
          {Step::Undo, 0, {}, 2, {"Open.", kHeard1, kHeard2}},
          {Step::Undo, 0, {}, 0, {kHeard0, kHeard1, kHeard2}},
          {Step::Undo, 0, {}, std::nullopt, {kHeard0, kHeard1, kHeard2}},
          {Step::Redo, 0, {}, 0, {"Open.", kHeard1, kHeard2}},
          {Step::Redo, 0, {}, 2, {"Open.", kHeard1, "Bye."}},
          {Step::Redo, 0, {}, std::nullopt, {"Open.", kHeard1, "Bye."}}}},
        {"corrections of one paragraph, and going back, are steps of their own",
         {{Step::Correct, 1, "A.", 1, {kHeard0, "A.", kHeard2}},
          {Step::Correct, 1, "B.", 1, {kHeard0, "B.", kHeard2}},
          {Step::Correct, 1, std::nullopt, 1, {kHeard0, kHeard1, kHeard2}},
          {Step::Undo, 0, {}, 1, {kHeard0, "B.", kHeard2}},
          {Step::Undo, 0, {}, 1, {kHeard0, "A.", kHeard2}},
          {Step::Redo, 0, {}, 1, {kHeard0, "B.", kHeard2}}}},
        {"a correction after undoing drops what could be redone",
         {{Step::Correct, 0, "Open.", 0, {"Open.", kHeard1, kHeard2}},
          {Step::Correct, 1, "Sold.", 1, {"Open.", "Sold.", kHeard2}},
          {Step::Undo, 0, {}, 1, {"Open.", kHeard1, kHeard2}},
          {Step::Undo, 0, {}, 0, {kHeard0, kHeard1, kHeard2}},
          {Step::Correct, 2, "Bye.", 2, {kHeard0, kHeard1, "Bye."}},
          {Step::Redo, 0, {}, std::nullopt, {kHeard0, kHeard1, "Bye."}},
          {Step::Undo, 0, {}, 2, {kHeard0, kHeard1, kHeard2}},
          {Step::Undo, 0, {}, std::nullopt, {kHeard0, kHeard1, kHeard2}}}},
        {"a correction that changes nothing is no step and keeps the redo steps",
         {{Step::Correct, 0, "Open.", 0, {"Open.", kHeard1, kHeard2}},
          {Step::Undo, 0, {}, 0, {kHeard0, kHeard1, kHeard2}},
          {Step::Correct, 0, kHeard0, std::nullopt, {kHeard0, kHeard1, kHeard2}},
          {Step::Correct, 1, std::nullopt, std::nullopt, {kHeard0, kHeard1, kHeard2}},
          {Step::Redo, 0, {}, 0, {"Open.", kHeard1, kHeard2}}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Holder t = holder_of(kHarbour);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step &s = c.steps[i];
            SCOPED_TRACE("step " + std::to_string(i));
            // Asked before the action, because undo and redo change the answer. For a correction
            // the value is not used.
            const bool could = s.kind == Step::Undo ? can_undo(t.corrections) : can_redo(t.corrections);
            std::optional<std::size_t> gives;
            switch (s.kind) {
            case Step::Correct: gives = correct(t, s.paragraph, s.text); break;
            case Step::Undo: gives = undo(t); break;
            case Step::Redo: gives = redo(t); break;
            }
            EXPECT_EQ(gives, s.gives);
            // can_undo and can_redo must agree with what the call then does: true when it names a
            // paragraph, false when there was no step to take.
            if (s.kind != Step::Correct) {
                EXPECT_EQ(could, gives.has_value());
            }
            EXPECT_EQ(texts_of(t), s.texts);
            expect_consistent(t);
        }
    }
}

// A correction covers the segments that were there when it was made. Those that join later are
// shown after it in their heard words, so "Opens at nine, boats at ten" is followed by " and then"
// and " we left", without the laugh between them.
TEST(Corrections, AParagraphThatGrowsShowsTheCorrectionThenWhatJoinedIt) {
    // Segments 0 and 1 make the paragraph corrected; 2 and 3 join it later, 4 starts the next one.
    const std::vector<Segment> more = {{" and then", 4100, 5000},
                                       {" [laughs]", 5000, 5200},
                                       {" we left", 5300, 6000},
                                       {" Later.", 20000, 21000}};
    const struct {
        const char *name;
        std::vector<Segment> before;
        std::string correction;
        std::vector<std::string> texts; // after all of `more` came
    } cases[] = {
        {"words",
         {kHarbour[0], kHarbour[1]},
         "Opens at nine, boats at ten",
         {"Opens at nine, boats at ten and then we left", "Later."}},
        {"corrected to nothing", {kHarbour[0], kHarbour[1]}, " ", {"and then we left", "Later."}},
        {"a script without spaces joins without one",
         {{"\u6E2F\u306F\u4E5D\u6642", 0, 2000}},
         "\u6E2F\u306F\u5341\u6642",
         {"\u6E2F\u306F\u5341\u6642 and then we left", "Later."}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Holder t = holder_of(c.before);
        // The index of the corrected paragraph comes back. The case stops here if the correction
        // was not taken, since nothing after it would mean anything.
        ASSERT_EQ(correct(t, 0, c.correction), 0u);
        // A copy from before the growth, to compare with afterwards: appending may lengthen the
        // paragraph but not the range of its correction.
        const std::vector<Correction> items = t.corrections.items;
        // Checked after each segment and not only at the end, so that a wrong state in between,
        // which a later append might cover up, is seen.
        for (const Segment &s : more) {
            append_segment(t, s);
            expect_consistent(t);
        }
        EXPECT_EQ(texts_of(t), c.texts);
        EXPECT_EQ(marks_of(t), (std::vector{true, false}));
        EXPECT_EQ(t.corrections.items, items); // still covering the segments it saw
        // Noise counts towards the range though it shows no text: from two segments, the words,
        // the laugh and the last words make 2 + 3 = 5.
        EXPECT_EQ(t.paragraphs[0].end_segment, c.before.size() + 3);

        // Undo gives all that was heard; redo the correction as it was, followed by what joined.
        EXPECT_EQ(undo(t), 0u);
        // The segments that joined after the correction are part of the heard text too, so undoing
        // must not return to the shorter text of that time.
        EXPECT_EQ(t.paragraphs[0].text, heard_text(t.segments, t.paragraphs[0]));
        EXPECT_EQ(redo(t), 0u);
        EXPECT_EQ(texts_of(t), c.texts);
        expect_consistent(t);
    }

    // A correction made after growing covers every segment it has by then.
    Holder t = holder_of({kHarbour[0], kHarbour[1]});
    correct(t, 0, "Open.");
    append_segment(t, more[0]);
    EXPECT_EQ(correct(t, 0, "Open. and then"), std::nullopt); // what is shown: no change
    // By now segment 2 has joined, so the new item covers [0, 3) and " and then" is no longer
    // added after it; the words that follow are those of segments from 3 on.
    EXPECT_EQ(correct(t, 0, "Open, then."), 0u);
    EXPECT_EQ(t.corrections.items, (std::vector<Correction>{{0, 3, "Open, then."}}));
    append_segment(t, more[2]);
    EXPECT_EQ(t.paragraphs[0].text, "Open, then. we left");

    // Segments changed behind append_segment's back: rebuilt, the corrections applied again.
    t.segments.push_back(more[3]);
    // "Later." starts at 20000, long after 6000, and opens a paragraph; "Bye." comes 100 ms after
    // it ends and joins it. The corrected first paragraph has to come through the rebuild
    // unchanged.
    append_segment(t, {" Bye.", 21100, 22000});
    expect_consistent(t);
    EXPECT_EQ(texts_of(t), (std::vector<std::string>{"Open, then. we left", "Later. Bye."}));
}

// Corrections may come back before, between or after their segments. One whose first segment has
// not come yet waits; once that segment is there, it is kept only if a paragraph starts with it.
TEST(Corrections, RestoredCorrectionsApplyToTheirParagraphsWhenTheyAreThere) {
    const struct {
        const char *name;
        // With 1, only segment 0 is there when the corrections return. The one for segment 1
        // waits, and goes when that segment joins the first paragraph instead of starting one.
        std::size_t segments_first; // of kHarbour, before the corrections come back; the rest after
        // What is handed to restore_corrections, in whatever order and form; `items` is what must
        // be left once all the segments are there.
        std::vector<Correction> kept;
        std::vector<Correction> items;
        std::vector<std::string> texts;
    } cases[] = {
        {"onto a whole transcript, out of order and untrimmed",
         6,
         {{5, 6, " Bye. "}, {0, 2, "Open."}},
         {{0, 2, "Open."}, {5, 6, "Bye."}},
         {"Open.", kHeard1, "Bye."}},
        {"dropped: no segment covered, a segment that starts no paragraph, a second for one paragraph",
         6,
         {{3, 3, "Empty range."}, {1, 2, "Joined."}, {2, 3, "Music."}, {3, 5, "Sold."}, {3, 5, "Again."}},
         {{3, 5, "Sold."}},
         {kHeard0, "Sold.", kHeard2}},
        {"before the segments: applied as their paragraphs start",
         0,
         {{0, 2, "Open."}, {3, 5, "Sold."}, {5, 6, "Bye."}},
         {{0, 2, "Open."}, {3, 5, "Sold."}, {5, 6, "Bye."}},
         {"Open.", "Sold.", "Bye."}},
        {"before the segments: one for a segment that starts no paragraph goes when it comes",
         1,
         {{1, 2, "Joined."}, {4, 5, "Inside."}, {5, 6, "Bye."}},
         {{5, 6, "Bye."}},
         {kHeard0, kHeard1, "Bye."}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Holder t;
        for (std::size_t i = 0; i < c.segments_first; ++i)
            append_segment(t, kHarbour[i]);
        // With no segments yet there is no paragraph 0, and this does nothing. In the cases that
        // keep no correction for paragraph 0, its heard text must show again.
        correct(t, 0, "Forgotten."); // replaced, and its history gone
        restore_corrections(t, c.kept);
        // An undo step left over would bring back "Forgotten.", a text that does not belong to the
        // restored state.
        EXPECT_FALSE(can_undo(t.corrections));
        for (std::size_t i = c.segments_first; i < kHarbour.size(); ++i)
            append_segment(t, kHarbour[i]);
        // Compared only after the last segment, since waiting corrections may still be in the list
        // until then.
        EXPECT_EQ(t.corrections.items, c.items);
        EXPECT_EQ(texts_of(t), c.texts);
        expect_consistent(t);
    }
}

TEST(Corrections, StartingOverDropsThemAndTheirHistory) {
    Holder t = holder_of(kHarbour);
    correct(t, 0, "Open.");
    const std::uint64_t revision = t.corrections.revision;
    clear_transcript(t);
    EXPECT_TRUE(t.corrections.items.empty());
    EXPECT_FALSE(can_undo(t.corrections));
    // Clearing is a change like an edit: a reader that remembers the old revision must see a
    // different one.
    EXPECT_NE(t.corrections.revision, revision);
    // The same segments again, so the same segment numbers: a correction that survived the
    // clearing would show on paragraph 0.
    for (const Segment &s : kHarbour)
        append_segment(t, s);
    EXPECT_EQ(undo(t), std::nullopt);
    EXPECT_EQ(texts_of(t), (std::vector{kHeard0, kHeard1, kHeard2}));
}

// One paragraph gets another spelling and one is emptied, so each output shows both that the new
// words are used and that an empty paragraph leaves no gap or cue behind.
TEST(Corrections, EveryReaderUsesTheCorrectedText) {
    Holder t = holder_of(kHarbour);
    correct(t, 0, "The harbor opens at nine.");
    correct(t, 1, "\n ");
    // Five words in the corrected first paragraph, none in the emptied one, two in "Thank you."
    EXPECT_EQ(word_count(t), 5u + 2u);
    // Paragraph 0, from 4 up to but not including 10: "harbor" has six letters after "The ".
    EXPECT_EQ(find_matches("harbor", t.paragraphs), (std::vector<SearchMatch>{{0, 4, 10}}));
    EXPECT_TRUE(find_matches("harbour", t.paragraphs).empty());
    EXPECT_EQ(copy_all_text(t.paragraphs), "The harbor opens at nine.\n\nThank you.");
    EXPECT_EQ(export_text(ExportFormat::Txt, t),
              "[00:00:00]\nThe harbor opens at nine.\n\n[00:00:20]\nThank you.\n");
    // The five corrected words go over two heard segments of 26 and 19 characters. The first is
    // due 5 * 26 / 45, about 2.9, so three words, and "at nine." is left for the second. The
    // emptied paragraph has no cue, and the numbering runs on without it.
    EXPECT_EQ(export_text(ExportFormat::Srt, t),
              "1\r\n00:00:00,000 --> 00:00:02,000\r\nThe harbor opens\r\n\r\n"
              "2\r\n00:00:02,100 --> 00:00:04,000\r\nat nine.\r\n\r\n"
              "3\r\n00:00:20,000 --> 00:00:21,000\r\nThank you.\r\n\r\n");
    EXPECT_EQ(export_text(ExportFormat::Vtt, t),
              "WEBVTT\n\n00:00:00.000 --> 00:00:02.000\nThe harbor opens\n\n"
              "00:00:02.100 --> 00:00:04.000\nat nine.\n\n"
              "00:00:20.000 --> 00:00:21.000\nThank you.\n\n");

    // Only paragraphs corrected to nothing: empty copy text, no cues, no paragraph in the text.
    Holder gone = holder_of({kHarbour[5]});
    // An empty text corrects the paragraph to nothing and does not remove it, so the list still
    // has one paragraph while the outputs have none to show.
    correct(gone, 0, "");
    EXPECT_EQ(gone.paragraphs.size(), 1u);
    EXPECT_EQ(copy_all_text(gone.paragraphs), "");
    EXPECT_EQ(export_text(ExportFormat::Txt, gone), "\n");
    EXPECT_EQ(export_text(ExportFormat::Srt, gone), "");
    EXPECT_EQ(export_text(ExportFormat::Vtt, gone), "WEBVTT\n\n");

    // Without corrections, what the files were before.
    const Holder heard = holder_of(kHarbour);
    // The form that takes the holder must agree with the one given plain segments and paragraphs
    // when there is nothing corrected.
    for (ExportFormat format : {ExportFormat::Txt, ExportFormat::Srt, ExportFormat::Vtt})
        EXPECT_EQ(export_text(format, heard), export_text(format, heard.segments, heard.paragraphs));
    EXPECT_EQ(subtitle_segments(heard), heard.segments);
}

// The words are shared by running totals, rounded. Two words over three equal segments give totals
// of 0.67, 1.33 and 2, rounded to 1, 1 and 2: the first segment gets a word, the second none, the
// third the other. One word gives 0.33, 0.67 and 1, so it lands on the middle segment.
TEST(SubtitleSegments, SpreadTheCorrectionsWordsOverTheHeardSegments) {
    // Ten against thirty characters share eight words as 2 and 6, which is where the first case
    // cuts "one two" off.
    const std::string k10 = " aaaaaaaaaa";                     // ten characters heard
    const std::string k30 = " bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"; // thirty
    std::string kKana10;
    for (int i = 0; i < 10; ++i)
        kKana10 += "\u3042";
    // Long enough that a cue takes two of them, one on each line, and the third needs a cue of its
    // own. The cut at 669 ms agrees with 81 of 121 characters: two words and the space between
    // them, against those and the third word.
    const std::string kX40(40, 'x'), kY40(40, 'y'), kZ40(40, 'z');
    const struct {
        const char *name;
        std::vector<Segment> segments; // one paragraph unless noted
        std::string correction;
        // The cues of the whole transcript. In the case about times, the paragraph runs from 1000
        // to 3000: the second segment's start of 500 is raised to 1000, and the third, which lasts
        // no time, becomes 2999 to 3000 instead of running past the end.
        std::vector<SubtitleCue> expected;
    } cases[] = {
        {"in proportion to the characters heard",
         {{k10, 0, 1000}, {k30, 1000, 4000}},
         "one two three four five six seven eight",
         {{{"one two"}, 0, 1000}, {{"three four five six seven eight"}, 1000, 4000}}},
        {"fewer words than segments: the rounding gives some none, in order",
         {{k10, 0, 1000}, {k10, 1000, 2000}, {k10, 2000, 3000}},
         "first second",
         {{{"first"}, 0, 1000}, {{"second"}, 2000, 3000}}},
        {"one word over three segments",
         {{k10, 0, 1000}, {k10, 1000, 2000}, {k10, 2000, 3000}},
         "only",
         {{{"only"}, 1000, 2000}}},
        {"noise inside the paragraph gets nothing and weighs nothing",
         {{k10, 0, 1000}, {" [music]", 1000, 1500}, {k10, 1600, 2000}},
         "a b c d",
         {{{"a b"}, 0, 1000}, {{"c d"}, 1600, 2000}}},
        {"a script without spaces is shared by characters, with its own spaces",
         {{kKana10, 0, 1000}, {kKana10, 1000, 2000}},
         "\u65E5\u672C\u3002\u3000\u8A9E\u3067\u3059",
         {{{"\u65E5\u672C\u3002"}, 0, 1000}, {{"\u8A9E\u3067\u3059"}, 1000, 2000}}},
        {"a share that alone would read as noise goes with the next",
         {{k10, 0, 1000}, {k10, 1000, 2000}, {k10, 2000, 3000}},
         "Yes - no",
         {{{"Yes"}, 0, 1000}, {{"- no"}, 2000, 3000}}},
        {"and the last, with the one before",
         {{k10, 0, 1000}, {k10, 1000, 2000}},
         "Yes -",
         {{{"Yes -"}, 0, 1000}}},
        {"times held inside the paragraph, even where a cue is stretched to 1 ms",
         {{k10, 1000, 2000}, {k10, 500, 3000}, {k10, 3000, 3000}},
         "a b c",
         {{{"a"}, 1000, 2000}, {{"b"}, 1000, 3000}, {{"c"}, 2999, 3000}}},
        {"a long share is cut into cues and lines as heard text is",
         {{k10, 0, 1000}},
         kX40 + " " + kY40 + " " + kZ40,
         {{{kX40, kY40}, 0, 669}, {{kZ40}, 669, 1000}}},
        {"other paragraphs keep their cues",
         {{k10, 0, 1000}, {" Next one.", 9000, 9500}},
         "Fixed.",
         {{{"Fixed."}, 0, 1000}, {{"Next one."}, 9000, 9500}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Holder t = holder_of(c.segments);
        // A correction equal to the heard text would change nothing and leave the spreading
        // untested, so a case has to start with a real change.
        ASSERT_EQ(correct(t, 0, c.correction), 0u);
        // Compared as cues, not as segments, because the cutting into lines and the least length
        // of a cue apply only in this second stage.
        EXPECT_EQ(subtitle_cues(subtitle_segments(t)), c.expected);
    }

    // Segments that joined after the correction keep their own words and times.
    Holder t = holder_of({{k10, 0, 1000}});
    // Covers only segment 0, the one there is. The next joins the same paragraph but lies outside
    // the correction, so no corrected word may move into its time.
    correct(t, 0, "Fixed words");
    append_segment(t, {" then more", 1000, 2000});
    EXPECT_EQ(subtitle_cues(subtitle_segments(t)),
              (std::vector<SubtitleCue>{{{"Fixed words"}, 0, 1000}, {{"then more"}, 1000, 2000}}));
}

// Random transcripts with random corrections: after every segment the paragraphs are what building
// them afresh gives, and in the subtitles each corrected paragraph says its correction's words in
// order, within its time, while the others say what they said before.
TEST(SubtitleSegments, KeepEveryWordInOrderAndInsideItsParagraph) {
    // Mixes plain words, noise, single letters, text without spaces and a word of 120 letters that
    // has no space to break at.
    const std::vector<std::string> heard = {" Hello.",  " and then",          " (laughs)",          " a",
                                            " x y z w", "\u65E5\u672C\u3002", std::string(120, 'q')};
    const std::vector<std::string> words = {
        "w", "word", "-", "(laughs)", std::string(90, 'l'), "\u00E9t\u00E9"};
    // A negative pause makes a segment start before the last one ended; as the first pause it
    // gives a start of -700, below zero.
    const std::vector<std::int64_t> pauses = {-700, 0, 400, 999, 3000};
    // The fixed seed makes the engine give the same numbers in each run, so a failure named by
    // list and segment can be met again. The distributions may differ between standard libraries.
    std::mt19937 random(7);
    // Gives a reference into `list`, which must outlive its use and must not be empty: size() - 1
    // would wrap round.
    const auto pick = [&random](const auto &list) -> const auto & {
        return list[std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(random)];
    };
    // A number from 0 to n - 1; n must be at least 1.
    const auto below = [&random](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    for (int list = 0; list < 100; ++list) {
        Holder t;
        std::int64_t end = 0;
        for (int i = 0; i < 30; ++i) {
            const std::int64_t start = end + pick(pauses);
            // From 0 to 2999 ms, so segments that last no time occur as well.
            end = start + static_cast<std::int64_t>(below(3000));
            append_segment(t, {pick(heard), start, end});
            if (below(3) == 0) {
                std::string text;
                const bool spaced = below(4) != 0;
                // From 0 to 11 words. None leaves the text empty, which corrects the paragraph to
                // nothing.
                for (std::size_t w = below(12); w > 0; --w)
                    text += spaced ? " " + pick(words) : std::string("\u8A9E");
                // The extra 1 allows an index just past the last paragraph, which must do nothing,
                // and keeps the argument of `below` above 0 while noise has made no paragraph yet.
                correct(t, below(t.paragraphs.size() + 1), text);
            }
            // The rule of expect_consistent, but with the place in the message and an end to the
            // test at the first difference, since later segments would only repeat it.
            ASSERT_EQ(t.paragraphs,
                      [&] {
                          std::vector<Paragraph> p = rebuild_paragraphs(t.segments);
                          apply_corrections(t.segments, p, t.corrections.items);
                          return p;
                      }())
                << "list " << list << ", segment " << i;
            ASSERT_EQ(word_count(t), word_count(t.paragraphs));
        }
        const std::vector<Segment> told = subtitle_segments(t);
        // One told segment for each heard one, in the same order; the loops below use one index
        // for both.
        ASSERT_EQ(told.size(), t.segments.size());
        for (const Paragraph &p : t.paragraphs) {
            const Correction *correction = find_correction(t.corrections.items, p.first_segment);
            // The end of the segments the correction speaks for, held to the paragraph's own end.
            // Without a correction it is the first segment, so the whole paragraph must read as
            // heard.
            const std::size_t covered =
                correction ? std::min(correction->end_segment, p.end_segment) : p.first_segment;
            std::string said;
            for (std::size_t i = p.first_segment; i < p.end_segment; ++i) {
                // One segment at a time, so that the cues can be told apart by the segment they
                // came from.
                const std::vector<SubtitleCue> cues = subtitle_cues({told[i]});
                if (i >= covered) {
                    // Uncorrected paragraphs, and segments that joined after a correction, keep
                    // their words and times exactly.
                    EXPECT_EQ(cues, subtitle_cues({t.segments[i]}));
                    continue;
                }
                // Cue times are unsigned: a paragraph start of -700 would turn into a huge number
                // in the cast, so the lower bound is raised to 0 first.
                const std::int64_t low = std::max<std::int64_t>(p.start_ms, 0);
                for (const SubtitleCue &cue : cues) {
                    EXPECT_GE(cue.start_ms, static_cast<std::uint64_t>(low));
                    // A paragraph that ends at or before its lower bound has no room for a cue of
                    // even 1 ms, so there is no upper bound to hold it to.
                    if (p.end_ms > low) {
                        EXPECT_LE(cue.end_ms, static_cast<std::uint64_t>(p.end_ms));
                    }
                    for (const std::string &line : cue.lines)
                        said += line + " ";
                }
            }
            if (!correction)
                continue;
            // Compared without whitespace: the words are the same, only where lines break differs.
            std::string expected;
            // Dropping the spaces also drops those added after each line above, and leaves the
            // order and number of the other characters to compare.
            for (char ch : correction->text)
                if (ch != ' ')
                    expected += ch;
            std::string got;
            for (char ch : said)
                if (ch != ' ')
                    got += ch;
            // A share that reads as noise goes with a neighbouring one; when the whole correction
            // reads as noise there is no such neighbour, so the words are not compared.
            if (!is_noise(correction->text)) {
                EXPECT_EQ(got, expected) << "list " << list << ": \"" << correction->text << '"';
            }
        }
    }
}

} // namespace
