// Where a long buffer is cut into a chunk.

#include "engine/recognizer.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace parlowen {
namespace {

// Checks two operations on sample buffers: quiet_cut, which picks the index where a long buffer is
// split, and clean_samples, which repairs values in place. The cut cases share one loop that
// builds a loud buffer, writes quiet windows into its last kSearchSpan samples and compares the
// returned index exactly.
TEST(QuietCutTest, CutsInTheMiddleOfTheEarliestQuietestWindowOfTheLastTwentySeconds) {
    struct Case {
        const char *name;
        std::size_t count;
        std::vector<std::pair<std::size_t, float>> quiet; // (window index in the span, level)
        std::size_t window;                               // expected window index
    };
    const Case cases[] = {
        {"all equal: the first window", kChunkThreshold, {}, 0},
        {"one quiet window", kChunkThreshold, {{57, 0.0f}}, 57},
        {"the quietest of two", kChunkThreshold, {{20, 0.01f}, {150, 0.0f}}, 150},
        {"equally quiet: the earliest", kChunkThreshold, {{10, 0.0f}, {150, 0.0f}}, 10},
        {"the last window", kChunkThreshold, {{199, 0.0f}}, 199},
        {"windows counted from the end", kChunkThreshold + 123, {{3, 0.0f}}, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> samples(c.count, 0.5f);
        // The count must cover kSearchSpan plus five windows, or the unsigned subtraction wraps or
        // the fill below starts before the buffer. With 123 extra samples, span_start and the
        // expected cut both move by 123.
        const std::size_t span_start = c.count - kSearchSpan;
        // Silence just before the span must not attract the cut.
        std::fill(samples.begin() + span_start - 5 * kQuietWindow, samples.begin() + span_start, 0.0f);
        for (auto [window, level] : c.quiet)
            std::fill_n(samples.begin() + span_start + window * kQuietWindow, kQuietWindow, level);
        EXPECT_EQ(quiet_cut(samples.data(), samples.size()),
                  span_start + c.window * kQuietWindow + kQuietWindow / 2);
    }
}

TEST(CleanSamplesTest, NonFiniteBecomesSilenceAndTheRestIsClipped) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // Infinities must become 0, not 1 or -1, so clipping alone would fail here. 1.0000001f is the
    // next float above 1.
    std::vector<float> samples{0.25f, -1.0f, 1.0f,       std::numeric_limits<float>::quiet_NaN(), kInf, -kInf,
                               1e20f, -3.5f, 1.0000001f, std::numeric_limits<float>::denorm_min()};
    clean_samples(samples.data(), samples.size());
    // A NaN left in place fails too, since it never equals anything.
    EXPECT_EQ(samples, (std::vector<float>{0.25f, -1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, -1.0f, 1.0f,
                                           std::numeric_limits<float>::denorm_min()}));
}

} // namespace
} // namespace parlowen
