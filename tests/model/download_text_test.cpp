// The download's pure parts: the totals read from response headers, and the sentences shown for
// each failure.

#include "model/downloader.h"

#include <gtest/gtest.h>

using namespace parlowen;
using Kind = DownloadEvent::Kind;

namespace {

TEST(DownloaderText, HeaderTotals) {
    const std::optional<std::uint64_t> none;
    // The unit must be lowercase "bytes"; spaces and tabs around numbers and a leading "+" are
    // accepted. The largest total is 18446744073709551615, the top of 64 bits, and one more gives
    // no total but keeps the start. A control character other than tab, or a byte beyond ASCII,
    // voids the whole value.
    const struct {
        const char *value;
        std::optional<std::uint64_t> range_total, range_start, length;
    } cases[] = {
        {"bytes 104857600-189792255/189792256", 189'792'256, 104'857'600, none},
        {"  bytes 0-9/10 ", 10, 0, none},
        {"bytes\t0-9 / +10\t", 10, 0, none},
        {"bytes */189792256", 189'792'256, none, none},
        {"bytes 0-9/*", none, 0, none},
        {"bytes 0-9", none, 0, none},
        {"Bytes 0-9/10", none, none, none},
        {"items 0-9/10", none, none, none},
        {"bytes 0-9/1/2", none, 0, none},
        {"bytes 0-9/-10", none, 0, none},
        {"bytes x-9/10", 10, none, none},
        {"bytes 0-9/18446744073709551615", 18'446'744'073'709'551'615u, 0, none},
        {"bytes 0-9/18446744073709551616", none, 0, none},
        {"bytes 0-9/1\xC2\xA0", none, none, none}, // a byte outside printable ASCII
        {"bytes 0-9/1\r", none, none, none},
        {"189792256", none, none, 189'792'256},
        {" +42\t", none, none, 42},
        {"", none, none, none},
        {"+", none, none, none},
        {"4 2", none, none, none},
        {"0x10", none, none, none},
        {"\x01"
         "5",
         none, none, none},
    };
    // Each value goes through all three parsers, so a plain length must also yield no range, and a
    // range no length.
    for (const auto &c : cases) {
        EXPECT_EQ(parse_content_range_total(c.value), c.range_total) << '"' << c.value << '"';
        EXPECT_EQ(parse_content_range_start(c.value), c.range_start) << '"' << c.value << '"';
        EXPECT_EQ(parse_content_length(c.value), c.length) << '"' << c.value << '"';
    }
}

TEST(DownloaderText, Messages) {
    // The technical detail passed with the event does not appear in the sentence shown to the
    // user.
    EXPECT_EQ(
        download_message({Kind::NetworkFailed, "the server answered with HTTP status 500"}),
        "The download stopped. Check your internet connection and try again; it picks up where it left off.");
    EXPECT_EQ(download_message({Kind::Damaged, {}}),
              "The downloaded model was damaged, so it was deleted. Try again to download it fresh.");
    EXPECT_EQ(download_message({Kind::Stopped, {}}),
              "Download stopped. Try again to pick up where it left off.");
    EXPECT_EQ(download_message({Kind::InUse, {}}),
              "Another Parlowen window is downloading this model. Try again once it has finished.");
    // Success has no sentence, so the text is empty.
    EXPECT_EQ(download_message({Kind::Downloaded, {}}), "");
}

} // namespace
