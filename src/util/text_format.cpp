#include "util/text_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace parlowen {

std::string duration_text(double seconds) {
    // Not-a-number and negative lengths count as nothing; absurdly long ones are capped.
    const double clamped = std::isnan(seconds) ? 0.0 : std::clamp(seconds, 0.0, 1e15);
    const long long s = std::llround(clamped);
    char out[48];
    if (s < 60)
        std::snprintf(out, sizeof out, "%lld s", s);
    else if (s < 3600)
        std::snprintf(out, sizeof out, "%lld min", (s + 30) / 60);
    else
        std::snprintf(out, sizeof out, "%lld h %02lld min", (s + 30) / 3600, ((s + 30) / 60) % 60);
    return out;
}

std::string megabytes_text(std::uint64_t bytes) {
    constexpr std::uint64_t kMiB = 1'048'576;
    // (bytes + half) / MiB, without the overflow of the addition near the top of the range.
    const std::uint64_t mb = bytes / kMiB + (bytes % kMiB >= kMiB / 2 ? 1 : 0);
    return std::to_string(mb) + " MB";
}

} // namespace parlowen
