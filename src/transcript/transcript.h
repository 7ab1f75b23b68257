#pragma once
// The text of one job: recognised segments in arrival order and the paragraphs derived from them.
// Whitespace means the Unicode White_Space characters; lengths count Unicode scalar values.
// Everything here runs on the GUI thread (the worker only produces Segments).

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace parlowen {

// A stretch of recognised speech; times are milliseconds from the start of the file.
struct Segment {
    std::string text; // well-formed UTF-8 as the recogniser gives it, usually with a leading space
    std::int64_t start_ms = 0;
    std::int64_t end_ms = 0;
    bool operator==(const Segment &) const = default;
};

// Consecutive speech segments read as one block; its times are those of its first and last segment.
// It was built from segments[first_segment, end_segment): its first and last speech segment and
// what lies between, where noise segments are simply not part of its text.
struct Paragraph {
    std::string text; // what is shown: the correction when there is one, otherwise what was heard
    std::int64_t start_ms = 0;
    std::int64_t end_ms = 0;
    std::size_t first_segment = 0;
    std::size_t end_segment = 0;
    bool corrected = false;
    bool operator==(const Paragraph &) const = default;
};

// The user's text for the paragraph that starts at segments[first_segment], kept beside what was
// heard. It covers the segments up to end_segment (the paragraph's end when it was made); segments
// that join the paragraph later are shown after it. `text` is trimmed; empty when the paragraph
// was corrected to nothing (a hallucination removed).
struct Correction {
    std::size_t first_segment = 0;
    std::size_t end_segment = 0;
    std::string text;
    bool operator==(const Correction &) const = default;
};

// One undoable change: the correction of the paragraph starting at first_segment before and after
// it (absent: what was heard).
struct CorrectionStep {
    std::size_t first_segment = 0;
    std::optional<Correction> before;
    std::optional<Correction> after;
    bool operator==(const CorrectionStep &) const = default;
};

// steps[0, done) can be undone (the last first), steps[done, end) redone.
struct CorrectionHistory {
    std::vector<CorrectionStep> steps;
    std::size_t done = 0;
    bool operator==(const CorrectionHistory &) const = default;
};

// A transcript's corrections and their undo history, kept beside `paragraphs` and emptied with it.
struct Corrections {
    std::vector<Correction> items; // by first_segment, at most one per paragraph
    std::uint64_t revision = 0;    // changes with every change of `items`, for caches of the view
    CorrectionHistory history;
};

// What appending needs to remember about the paragraph still open for segments, so that a new
// segment touches only the last paragraph: only it can change, since a segment joins the last
// paragraph or starts a new one. Kept beside `paragraphs` and emptied with it.
struct ParagraphTail {
    std::string text;                 // the last paragraph as built so far, before its final trim
    std::size_t length = 0;           // its character count
    std::int64_t previous_end_ms = 0; // the last speech segment's end
    bool previous_ends_sentence = false;
    std::uint64_t words_before = 0; // words of every paragraph but the last, as shown
    std::uint64_t words = 0;        // words of all paragraphs, as shown
    std::size_t segments = 0;       // how many segments, and
    std::size_t paragraphs = 0;     // how many paragraphs, these fields were computed with
};

// A record that holds a transcript (a Job): `segments` is the source of truth and `paragraphs` is
// always rebuild_paragraphs(segments) with apply_corrections(segments, _, corrections.items) done;
// all of them change only through the functions here and in transcript/corrections.h.
template <class T>
concept TranscriptHolder = requires(T &t) {
    { t.segments } -> std::same_as<std::vector<Segment> &>;
    { t.paragraphs } -> std::same_as<std::vector<Paragraph> &>;
    { t.paragraph_tail } -> std::same_as<ParagraphTail &>;
    { t.corrections } -> std::same_as<Corrections &>;
};

// True for a segment without words worth showing: only whitespace, a whole-segment tag such as
// "(laughs)" or "[silence]", or nothing but spaces, "*", "-", "." and music notes.
bool is_noise(std::string_view text);

// Groups the speech segments into paragraphs (noise is skipped): a segment joins the last
// paragraph after a short pause while the paragraph is not yet long, with a shorter pause and a
// lower length limit after a sentence end. Costs time in proportion to all the text; appending
// uses extend_paragraphs instead, and this stays the reference it is tested against.
std::vector<Paragraph> rebuild_paragraphs(const std::vector<Segment> &segments);

// Adds one more segment to paragraphs built from the segments before it, with the same result as
// rebuild_paragraphs over all of them. Costs time in proportion to the last paragraph only. The
// last paragraph then shows what was heard; follow_corrections puts its correction back.
void extend_paragraphs(std::vector<Paragraph> &paragraphs, ParagraphTail &tail, const Segment &segment);

// Words of all paragraphs: pieces between runs of whitespace.
std::uint64_t word_count(const std::vector<Paragraph> &paragraphs);

// What was heard in the paragraph, as rebuild_paragraphs gives its text: its speech segments'
// texts joined and trimmed. The paragraph's range must lie inside `segments`.
std::string heard_text(const std::vector<Segment> &segments, const Paragraph &paragraph);

// The correction of the paragraph that starts at segments[first_segment], among corrections sorted
// by first_segment; null when there is none.
const Correction *find_correction(const std::vector<Correction> &corrections, std::size_t first_segment);

// The index of the paragraph that starts at segments[first_segment]; absent when none does.
std::optional<std::size_t> find_paragraph(const std::vector<Paragraph> &paragraphs,
                                          std::size_t first_segment);

// Makes each paragraph show the correction that starts at its first segment, if any, and the
// others what was heard. A correction covers the paragraph's segments up to its end_segment; the
// speech segments after that follow its text as they were heard. `corrections` is sorted by
// first_segment; those that start no paragraph are left alone. The reference that append_segment
// and the functions of transcript/corrections.h are tested against.
void apply_corrections(const std::vector<Segment> &segments, std::vector<Paragraph> &paragraphs,
                       const std::vector<Correction> &corrections);

// After extend_paragraphs took segments.back(): keeps the last paragraph showing its correction,
// gives a paragraph that has just started the correction restored for it, drops a restored
// correction for that segment when it started no paragraph, and keeps the tail's word counts those
// of the shown texts.
void follow_corrections(const std::vector<Segment> &segments, std::vector<Paragraph> &paragraphs,
                        ParagraphTail &tail, Corrections &corrections);

// After paragraphs were rebuilt from every segment, or the corrections replaced: applies every
// correction and counts the tail's words again from the shown texts.
void reapply_corrections(const std::vector<Segment> &segments, std::vector<Paragraph> &paragraphs,
                         ParagraphTail &tail, const Corrections &corrections);

// Makes `correction` (absent: none) the one for the paragraph that starts at
// segments[first_segment], whatever its first_segment said, and shows that paragraph accordingly,
// keeping the tail's word counts those of the shown texts. Gives the paragraph's index; absent when
// no paragraph starts there (the correction is still kept). Not an undo step by itself.
std::optional<std::size_t> put_correction(const std::vector<Segment> &segments,
                                          std::vector<Paragraph> &paragraphs, ParagraphTail &tail,
                                          Corrections &corrections, std::size_t first_segment,
                                          std::optional<Correction> correction);

// Empties the transcript, its corrections and their history.
template <TranscriptHolder T> void clear_transcript(T &t) {
    t.segments.clear();
    t.paragraphs.clear();
    t.paragraph_tail = {};
    t.corrections.items.clear();
    t.corrections.history = {};
    ++t.corrections.revision;
}

// Adds a segment; corrected paragraphs stay corrected, and one that grows shows the new segment's
// text after its correction.
template <TranscriptHolder T> void append_segment(T &t, Segment segment) {
    ParagraphTail &tail = t.paragraph_tail;
    if (tail.segments != t.segments.size() || tail.paragraphs != t.paragraphs.size()) {
        // The lists were changed behind these functions' back: start over from the segments.
        t.paragraphs.clear();
        tail = {};
        for (const Segment &s : t.segments)
            extend_paragraphs(t.paragraphs, tail, s);
        reapply_corrections(t.segments, t.paragraphs, tail, t.corrections);
    }
    t.segments.push_back(std::move(segment));
    extend_paragraphs(t.paragraphs, tail, t.segments.back());
    follow_corrections(t.segments, t.paragraphs, tail, t.corrections);
}

// Words of the shown texts. Cheap enough for every frame: counted as the segments arrive.
template <TranscriptHolder T> std::uint64_t word_count(const T &t) {
    const ParagraphTail &tail = t.paragraph_tail;
    if (tail.segments != t.segments.size() || tail.paragraphs != t.paragraphs.size())
        return word_count(t.paragraphs);
    return tail.words;
}

} // namespace parlowen
