// Pure parts of the look: the moving progress segment.

#include "theme/look.h"
#include "theme/widgets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace parlowen {
namespace {

TEST(ProgressBar, MovingSegmentSweepsAndStartsAgain) {
    // A 100-point bar: the segment is 30 long and crosses 130 points per 1.25 s.
    const struct {
        double time;
        float left, right;
    } cases[] = {
        {0.0, 0, 0},            // fully left of the bar: nothing shows
        {0.25, 0, 26},          // phase 0.2: left edge at -4
        {0.625, 35, 65},        // half-way
        {1.2, 94.8f, 100},      // phase 0.96: left edge at 94.8, right clipped
        {1.25 + 0.625, 35, 65}, // the next sweep repeats the first
    };
    for (const auto &c : cases) {
        const Span s = moving_segment(0.0f, 100.0f, c.time);
        EXPECT_NEAR(s.left, c.left, 1e-3) << c.time;
        EXPECT_NEAR(s.right, c.right, 1e-3) << c.time;
    }
    const Span shifted = moving_segment(300.0f, 500.0f, 0.25); // phase 0.2 on a 200-point bar at 300
    EXPECT_NEAR(shifted.left, 300.0f, 1e-3);
    EXPECT_NEAR(shifted.right, 352.0f, 1e-3);
}

} // namespace
} // namespace parlowen
