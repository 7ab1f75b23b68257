// The download's pure parts: the totals read from response headers, and the sentences shown for
// each failure.

#include "model/downloader.h"

#include <gtest/gtest.h>

using namespace parlowen;
using Kind = DownloadEvent::Kind;

namespace {

TEST(DownloaderText, HeaderTotals) {
    const struct {
        const char *value;
        std::optional<std::uint64_t> range_total, length;
    } cases[] = {
        {"bytes 104857600-189792255/189792256", 189'792'256, std::nullopt},
        {"  bytes 0-9/10 ", 10, std::nullopt},
        {"bytes\t0-9 / +10\t", 10, std::nullopt},
        {"bytes */189792256", 189'792'256, std::nullopt},
        {"bytes 0-9/*", std::nullopt, std::nullopt},
        {"bytes 0-9", std::nullopt, std::nullopt},
        {"Bytes 0-9/10", std::nullopt, std::nullopt},
        {"items 0-9/10", std::nullopt, std::nullopt},
        {"bytes 0-9/1/2", std::nullopt, std::nullopt},
        {"bytes 0-9/-10", std::nullopt, std::nullopt},
        {"bytes 0-9/18446744073709551615", 18'446'744'073'709'551'615u, std::nullopt},
        {"bytes 0-9/18446744073709551616", std::nullopt, std::nullopt},
        {"bytes 0-9/1\xC2\xA0", std::nullopt, std::nullopt}, // a byte outside printable ASCII
        {"bytes 0-9/1\r", std::nullopt, std::nullopt},
        {"189792256", std::nullopt, 189'792'256},
        {" +42\t", std::nullopt, 42},
        {"", std::nullopt, std::nullopt},
        {"+", std::nullopt, std::nullopt},
        {"4 2", std::nullopt, std::nullopt},
        {"0x10", std::nullopt, std::nullopt},
        {"\x01"
         "5",
         std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(parse_content_range_total(c.value), c.range_total) << '"' << c.value << '"';
        EXPECT_EQ(parse_content_length(c.value), c.length) << '"' << c.value << '"';
    }
}

TEST(DownloaderText, Messages) {
    EXPECT_EQ(
        download_message({Kind::NetworkFailed, "the server answered with HTTP status 500"}),
        "The download stopped. Check your internet connection and try again; it picks up where it left off.");
    EXPECT_EQ(download_message({Kind::Damaged, {}}),
              "The downloaded model was damaged, so it was deleted. Try again to download it fresh.");
    EXPECT_EQ(download_message({Kind::Stopped, {}}),
              "Download stopped. Try again to pick up where it left off.");
    EXPECT_EQ(download_message({Kind::Downloaded, {}}), "");
}

} // namespace
