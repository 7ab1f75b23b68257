#pragma once
// The text of one job: recognised segments in arrival order and the paragraphs derived from them.
// Whitespace means the Unicode White_Space characters; lengths count Unicode scalar values.
// Everything here runs on the GUI thread (the worker only produces Segments).

#include <concepts>
#include <cstdint>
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
struct Paragraph {
    std::string text;
    std::int64_t start_ms = 0;
    std::int64_t end_ms = 0;
    bool operator==(const Paragraph &) const = default;
};

// What appending needs to remember about the paragraph still open for segments, so that a new
// segment touches only the last paragraph: only it can change, since a segment joins the last
// paragraph or starts a new one. Kept beside `paragraphs` and emptied with it.
struct ParagraphTail {
    std::string text;                 // the last paragraph as built so far, before its final trim
    std::size_t length = 0;           // its character count
    std::int64_t previous_end_ms = 0; // the last speech segment's end
    bool previous_ends_sentence = false;
    std::uint64_t words_before = 0; // words of every paragraph but the last
    std::uint64_t words = 0;        // words of all paragraphs
    std::size_t segments = 0;       // how many segments, and
    std::size_t paragraphs = 0;     // how many paragraphs, these fields were computed with
};

// A record that holds a transcript (a Job): `segments` is the source of truth and `paragraphs` is
// always rebuild_paragraphs(segments); both change only through the functions below.
template <class T>
concept TranscriptHolder = requires(T &t) {
    { t.segments } -> std::same_as<std::vector<Segment> &>;
    { t.paragraphs } -> std::same_as<std::vector<Paragraph> &>;
    { t.paragraph_tail } -> std::same_as<ParagraphTail &>;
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
// rebuild_paragraphs over all of them. Costs time in proportion to the last paragraph only.
void extend_paragraphs(std::vector<Paragraph> &paragraphs, ParagraphTail &tail, const Segment &segment);

// Words of all paragraphs: pieces between runs of whitespace.
std::uint64_t word_count(const std::vector<Paragraph> &paragraphs);

template <TranscriptHolder T> void clear_transcript(T &t) {
    t.segments.clear();
    t.paragraphs.clear();
    t.paragraph_tail = {};
}

template <TranscriptHolder T> void append_segment(T &t, Segment segment) {
    ParagraphTail &tail = t.paragraph_tail;
    if (tail.segments != t.segments.size() || tail.paragraphs != t.paragraphs.size()) {
        // The lists were changed behind these functions' back: start over from the segments.
        t.paragraphs.clear();
        tail = {};
        for (const Segment &s : t.segments)
            extend_paragraphs(t.paragraphs, tail, s);
    }
    t.segments.push_back(std::move(segment));
    extend_paragraphs(t.paragraphs, tail, t.segments.back());
}

// Cheap enough for every frame: counted as the segments arrive.
template <TranscriptHolder T> std::uint64_t word_count(const T &t) {
    const ParagraphTail &tail = t.paragraph_tail;
    if (tail.segments != t.segments.size() || tail.paragraphs != t.paragraphs.size())
        return word_count(t.paragraphs);
    return tail.words;
}

} // namespace parlowen
