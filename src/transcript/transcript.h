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
    std::string text; // UTF-8 as the recogniser produced it, usually with a leading space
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

// A record that holds a transcript (a Job): `segments` is the source of truth and `paragraphs` is
// always rebuild_paragraphs(segments).
template <class T>
concept TranscriptHolder = requires(T &t) {
    { t.segments } -> std::same_as<std::vector<Segment> &>;
    { t.paragraphs } -> std::same_as<std::vector<Paragraph> &>;
};

// True for a segment without words worth showing: only whitespace, a whole-segment tag such as
// "(laughs)" or "[silence]", or nothing but spaces, "*", "-", "." and music notes.
bool is_noise(std::string_view text);

// Groups the speech segments into paragraphs (noise is skipped): a segment joins the last
// paragraph after a short pause while the paragraph is not yet long, with a shorter pause and a
// lower length limit after a sentence end.
std::vector<Paragraph> rebuild_paragraphs(const std::vector<Segment> &segments);

// Words of all paragraphs: pieces between runs of whitespace.
std::uint64_t word_count(const std::vector<Paragraph> &paragraphs);

template <TranscriptHolder T> void clear_transcript(T &t) {
    t.segments.clear();
    t.paragraphs.clear();
}

template <TranscriptHolder T> void append_segment(T &t, Segment segment) {
    t.segments.push_back(std::move(segment));
    t.paragraphs = rebuild_paragraphs(t.segments);
}

template <TranscriptHolder T> std::uint64_t word_count(const T &t) {
    return word_count(t.paragraphs);
}

} // namespace parlowen
