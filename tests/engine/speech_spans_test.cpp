// From the detector's answers to the spans that are recognised, and from the laid-out speech back
// to the chunk's time line.

#include "engine/speech_detector.h"

#include <gtest/gtest.h>

namespace parlowen {
namespace {

// Each probability stands for this many samples, so window i starts at sample i * W.
constexpr std::size_t W = kDetectorWindow;

// Probabilities for `windows` windows: 0 except `value` over [first, last).
std::vector<float> answers(std::size_t windows,
                           std::initializer_list<std::tuple<std::size_t, std::size_t, float>> runs) {
    // A run includes its first window and excludes its last. Where runs overlap, the later one
    // wins.
    std::vector<float> p(windows, 0.0f);
    for (auto [first, last, value] : runs)
        for (std::size_t i = first; i < last; ++i)
            p[i] = value;
    return p;
}

TEST(SpeechSpansTest, PadsJoinsAndDropsAsSpeechNeeds) {
    // Exactly 1,000 full windows. The count is passed beside the probabilities because the last
    // window may be short, as in the final case.
    const std::size_t n = 1'000 * W;
    struct Case {
        const char *name;
        std::vector<float> probabilities;
        std::size_t count;
        std::vector<SampleSpan> expected;
    };
    // Expected spans are in samples and exclude their end. Padding is taken off a gap before it is
    // judged: windows 150 to 180 leave 30 * W - 8,000 samples, which must be under 0.6 s (9,600
    // samples) to be joined, while 50 * W - 8,000 must not be.
    const Case cases[] = {
        {"no speech", answers(1'000, {}), n, {}},
        {"one stretch, padded by 4,000 samples on both sides",
         answers(1'000, {{100, 200, 0.9f}}),
         n,
         {{100 * W - 4'000, 200 * W + 4'000}}},
        {"a blip shorter than 0.25 s is no speech", answers(1'000, {{100, 107, 0.9f}}), n, {}},
        {"below 0.5 never starts speech", answers(1'000, {{100, 200, 0.45f}}), n, {}},
        {"between 0.35 and 0.5 carries speech on",
         answers(1'000, {{100, 150, 0.9f}, {150, 300, 0.4f}}),
         n,
         {{100 * W - 4'000, 300 * W + 4'000}}},
        {"a dip shorter than 0.4 s stays inside",
         answers(1'000, {{100, 150, 0.9f}, {162, 200, 0.9f}}),
         n,
         {{100 * W - 4'000, 200 * W + 4'000}}},
        {"stretches less than 0.6 s apart after padding are joined",
         answers(1'000, {{100, 150, 0.9f}, {180, 250, 0.9f}}),
         n,
         {{100 * W - 4'000, 250 * W + 4'000}}},
        {"stretches further apart stay apart",
         answers(1'000, {{100, 150, 0.9f}, {200, 250, 0.9f}}),
         n,
         {{100 * W - 4'000, 150 * W + 4'000}, {200 * W - 4'000, 250 * W + 4'000}}},
        {"padding stops at the chunk's ends; the last window may be short",
         answers(100, {{0, 100, 0.9f}}),
         99 * W + 10,
         {{0, 99 * W + 10}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(speech_spans(c.probabilities, c.count), c.expected);
    }
}

TEST(SpeechLayoutTest, MapsTimesBackAndNeverIntoASkippedPart) {
    // Pieces of 1,000, 500 and 1,000 samples with a gap between neighbours and none at the ends.
    // The second starts after 1,000 samples and one gap, the third after 1,500 and two; speech
    // counts the 2,500 samples without the gaps.
    const SpeechLayout layout = lay_out_speech({{1'000, 2'000}, {10'000, 10'500}, {20'000, 21'000}});
    ASSERT_EQ(layout.pieces.size(), 3u);
    EXPECT_EQ(layout.pieces[1].at, 1'000 + kPieceGap);
    EXPECT_EQ(layout.pieces[2].at, 1'500 + 2 * kPieceGap);
    EXPECT_EQ(layout.length, 2'500 + 2 * kPieceGap);
    EXPECT_EQ(layout.speech, 2'500u);

    // Each sample holds its own index, so a value in the gathered speech tells which place in the
    // chunk it came from. A float holds whole numbers of this size exactly.
    std::vector<float> chunk(21'000);
    for (std::size_t i = 0; i < chunk.size(); ++i)
        chunk[i] = static_cast<float>(i);
    const std::vector<float> speech = gather_speech(layout, chunk.data());
    ASSERT_EQ(speech.size(), layout.length);
    EXPECT_EQ(speech[0], 1'000.0f);
    EXPECT_EQ(speech[999], 1'999.0f);
    EXPECT_EQ(speech[1'000], 0.0f) << "the gap is silence";
    EXPECT_EQ(speech[1'000 + kPieceGap], 10'000.0f);
    EXPECT_EQ(speech.back(), 20'999.0f);

    // Inside a piece both edges map alike: 250 samples into the second piece is 10,000 + 250. In a
    // gap a start moves on to the next piece and an end falls back to the piece before, so no time
    // lands in a part that was skipped. Positions past the end stop at 21,000, the end of the last
    // piece.
    const struct {
        std::size_t position;
        Edge edge;
        std::size_t expected;
    } cases[] = {
        {0, Edge::Start, 1'000},
        {999, Edge::End, 1'999},
        {1'000, Edge::Start, 10'000}, // the gap's start: the next piece
        {1'000, Edge::End, 2'000},    // ... or the end of the one before
        {1'000 + kPieceGap - 1, Edge::Start, 10'000},
        {1'000 + kPieceGap + 250, Edge::Start, 10'250},
        {layout.length, Edge::Start, 21'000}, // past the end
        {layout.length + 9'999, Edge::End, 21'000},
    };
    for (const auto &c : cases)
        EXPECT_EQ(chunk_position(layout, c.position, c.edge), c.expected) << c.position;
}

} // namespace
} // namespace parlowen
