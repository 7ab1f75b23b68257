// The short texts of quantities: media lengths and byte counts.

#include "util/text_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace parlowen {
namespace {

// The unit is picked before minutes are rounded: 3599 s is still under an hour, so it reads "60
// min", and hours start at exactly 3600. 3700 s is 61.67 minutes, rounded to 62, hence "1 h 02
// min".
TEST(DurationText, RoundsToTheShortForm) {
    const struct {
        double seconds;
        const char *text;
    } cases[] = {
        {45, "45 s"},         {59.4, "59 s"},         {59.5, "1 min"},      {3480, "58 min"},
        {3570, "60 min"},     {3599, "60 min"},       {3600, "1 h 00 min"}, {3700, "1 h 02 min"},
        {5520, "1 h 32 min"}, {36000, "10 h 00 min"}, {-12, "0 s"},         {NAN, "0 s"},
    };
    // All rows fail at the same line, so the input is printed to tell them apart.
    for (const auto &c : cases)
        EXPECT_EQ(duration_text(c.seconds), c.text) << c.seconds;
}

// A megabyte here is 1,048,576 bytes, so 524,288 is the exact half that rounds up. The largest
// input rounds up to 2^44; adding the half in 64 bits before dividing would wrap round to 0.
TEST(MegabytesText, RoundsHalfUp) {
    const struct {
        std::uint64_t bytes;
        const char *text;
    } cases[] = {
        {0, "0 MB"},
        {524'287, "0 MB"},
        {524'288, "1 MB"},
        {189'792'256, "181 MB"},
        {573'571'072, "547 MB"},
        {std::numeric_limits<std::uint64_t>::max(), "17592186044416 MB"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(megabytes_text(c.bytes), c.text) << c.bytes;
}

TEST(CountText, GroupsThousandsWithCommas) {
    const struct {
        std::uint64_t count;
        const char *text;
    } cases[] = {
        {0, "0"},
        {1, "1"},
        {999, "999"},
        {1'000, "1,000"},
        {6'210, "6,210"},
        {123'456, "123,456"},
        {1'234'567, "1,234,567"},
        {std::numeric_limits<std::uint64_t>::max(), "18,446,744,073,709,551,615"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(count_text(c.count), c.text) << c.count;
}

// Part seconds are cut, not rounded: 3,599,900 ms stays "59:59". Negative times read as zero.
TEST(ClockText, MinutesBelowAnHourAndHoursFromThenOn) {
    const struct {
        std::int64_t ms;
        const char *text;
    } cases[] = {
        {0, "0:00"},
        {5'000, "0:05"},
        {750'999, "12:30"},
        {3'599'900, "59:59"},
        {3'600'000, "1:00:00"},
        {3'725'400, "1:02:05"},
        {360'000'000, "100:00:00"},
        {-1'500, "0:00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(clock_text(c.ms), c.text) << c.ms;
}

TEST(TextBeginning, CountsCharactersNotBytesAndMarksWhatWasLeftOut) {
    EXPECT_EQ(text_beginning("short", 10), "short");
    // A text exactly at the limit loses nothing, so it gets no mark.
    EXPECT_EQ(text_beginning("exactly", 7), "exactly");
    // The ellipsis comes on top of the limit: six characters kept, seven returned.
    EXPECT_EQ(text_beginning("longer text", 6), "longer\u2026");
    EXPECT_EQ(text_beginning("\u65e5\u672c\u8a9e", 2), "\u65e5\u672c\u2026") << "never inside a character";
    EXPECT_EQ(text_beginning("", 0), "");
}

} // namespace
} // namespace parlowen
