// Paragraphs on any segment list: built one segment at a time they must equal a full rebuild, and
// the running word count must equal a fresh count.
#include "transcript/transcript.h"

#include "fuzz_input.h"
#include "fuzz_segments.h"

namespace {

struct Holder {
    std::vector<parlowen::Segment> segments;
    std::vector<parlowen::Paragraph> paragraphs;
    parlowen::ParagraphTail paragraph_tail;
    parlowen::Corrections corrections;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace parlowen;
    FuzzedDataProvider in(data, size);
    const std::vector<Segment> segments = fuzz::consume_segments(in);

    Holder h;
    for (const Segment &s : segments) {
        append_segment(h, s);
        fuzz::require(word_count(h) == word_count(h.paragraphs), "running word count differs");
    }
    const std::vector<Paragraph> rebuilt = rebuild_paragraphs(segments);
    fuzz::require(h.paragraphs == rebuilt, "incremental paragraphs differ from a rebuild");

    std::size_t speech = 0;
    for (const Segment &s : segments)
        speech += is_noise(s.text) ? 0 : 1;
    fuzz::require(rebuilt.size() <= speech, "more paragraphs than speech segments");
    for (const Paragraph &p : rebuilt)
        fuzz::require(!p.text.empty(), "an empty paragraph");
    return 0;
}
