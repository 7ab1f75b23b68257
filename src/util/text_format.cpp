/*
 * Formats numbers as short display texts and cuts long text to a beginning. The functions share no
 * state and don't call one another. Lengths and sizes are rounded to the nearest unit, while clock
 * positions are truncated.
 */
#include "util/text_format.h"

#include "util/unicode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace parlowen {

std::string duration_text(double seconds) {
    // Not-a-number and negative lengths count as nothing; absurdly long ones are capped.
    const double clamped = std::isnan(seconds) ? 0.0 : std::clamp(seconds, 0.0, 1e15);
    // Rounding comes before the unit is chosen, so 59.6 becomes 60 and reads "1 min", not "60 s".
    // The cap keeps even infinity within llround's range.
    const long long s = std::llround(clamped);
    char out[48];
    // Adding 30 before both divisions lets minutes carry into hours: 7,170 s gives 7,200 / 3600 =
    // 2 and 120 % 60 = 0, "2 h 00 min".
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

std::string count_text(std::uint64_t count) {
    const std::string digits = std::to_string(count);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left form whole groups: "12345" gets it at i = 2. The i
        // > 0 test keeps "123" from starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

std::string clock_text(std::int64_t ms) {
    const std::int64_t s = std::max<std::int64_t>(ms, 0) / 1000;
    char out[48];
    if (s < 3600)
        std::snprintf(out, sizeof out, "%lld:%02lld", static_cast<long long>(s / 60),
                      static_cast<long long>(s % 60));
    else
        std::snprintf(out, sizeof out, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                      static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
    return out;
}

std::string text_beginning(std::string_view text, std::size_t count) {
    std::size_t pos = 0;
    for (std::size_t n = 0; n < count && pos < text.size(); ++n)
        decode_utf8(text, pos);
    // decode_utf8 moves pos by whole characters, so the cut never splits one. Text of exactly
    // `count` characters ends here, without the ellipsis.
    if (pos >= text.size())
        return std::string(text);
    return std::string(text.substr(0, pos)) + "\u2026";
}

} // namespace parlowen
