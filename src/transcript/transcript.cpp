#include "transcript/transcript.h"

namespace parlowen {

std::vector<Paragraph> rebuild_paragraphs(const std::vector<Segment>& segments) {
    // One paragraph per segment until the grouping rules are in place.
    std::vector<Paragraph> out;
    for (const auto& s : segments)
        out.push_back({s.text, s.start_ms, s.end_ms});
    return out;
}

} // namespace parlowen
