#pragma once
// The text of one job: recognised segments in arrival order and the paragraphs derived from them.

#include <cstdint>
#include <string>
#include <vector>

namespace parlowen {

// A stretch of recognised speech; times are milliseconds from the start of the file.
struct Segment {
    std::string text; // UTF-8 as the recogniser produced it, usually with a leading space
    std::int64_t start_ms = 0;
    std::int64_t end_ms = 0;
    bool operator==(const Segment&) const = default;
};

struct Paragraph {
    std::string text;
    std::int64_t start_ms = 0;
    std::int64_t end_ms = 0;
    bool operator==(const Paragraph&) const = default;
};

} // namespace parlowen

namespace parlowen {

// Any record with `segments` and `paragraphs` (a Job) holds a transcript.
std::vector<Paragraph> rebuild_paragraphs(const std::vector<Segment>& segments);

template <class T> void clear_transcript(T& t) {
    t.segments.clear();
    t.paragraphs.clear();
}

template <class T> void append_segment(T& t, Segment segment) {
    t.segments.push_back(std::move(segment));
    t.paragraphs = rebuild_paragraphs(t.segments);
}

} // namespace parlowen
