#pragma once
// Segment lists from a fuzzer's bytes, for the targets over the transcript.

#include "transcript/transcript.h"
#include "util/unicode.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <vector>

namespace parlowen::fuzz {

// A list of segments: each a short text and times that are usually small and ordered, sometimes
// anything (negative, reversed, huge), as a damaged or unusual recognition may give. The texts are
// well-formed UTF-8, as the recogniser makes every text it gives.
inline std::vector<Segment> consume_segments(FuzzedDataProvider &in) {
    std::vector<Segment> segments;
    std::int64_t clock = 0;
    while (in.remaining_bytes() > 0 && segments.size() < 256) {
        Segment s;
        if (in.ConsumeBool()) {
            s.start_ms = clock + in.ConsumeIntegralInRange<std::int64_t>(0, 5000);
            s.end_ms = s.start_ms + in.ConsumeIntegralInRange<std::int64_t>(0, 10000);
        } else {
            s.start_ms = in.ConsumeIntegral<std::int64_t>();
            s.end_ms = in.ConsumeIntegral<std::int64_t>();
        }
        // Far from the ends of the range, so the ordered times above cannot overflow.
        clock = s.end_ms > 0 && s.end_ms < (std::int64_t{1} << 60) ? s.end_ms : 0;
        s.text = repair_utf8(in.ConsumeRandomLengthString(200));
        segments.push_back(std::move(s));
    }
    return segments;
}

} // namespace parlowen::fuzz
