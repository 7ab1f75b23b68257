// The PNG writer's stored blocks: checksums and the block layout of the zlib stream. A standard
// reader decodes the files (tests/shots/png_test.cpp, tests/install).

#include "util/png.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace parlowen {
namespace {

// The span borrows the characters, so the string behind the view must outlive it.
std::span<const std::uint8_t> bytes_of(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t *>(s.data()), s.size()};
}

// PNG and the Adler-32 trailer store numbers with the high byte first. The caller must make sure
// that four bytes exist from this position.
std::uint32_t be32(const std::vector<std::uint8_t> &b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 |
           b[at + 3];
}

TEST(Png, ChecksumsMatchTheirPublishedValuesAndContinueAcrossPieces) {
    // Adler-32's second sum would reach about 1.3 * 10^12 over these bytes, far beyond 32 bits,
    // unless it is reduced along the way.
    const std::string ff(100'000, '\xFF'); // long enough to need the running modulus
    struct Case {
        std::string_view data;
        std::uint32_t crc, adler;
    } cases[] = {
        {"", 0, 1},
        {"123456789", 0xCBF43926, 0x091E01DE},
        {"Wikipedia", 0xADAAC02E, 0x11E60398},
        {ff, 0x68C6CEC4, 0x149A302C},
    };
    for (const auto &c : cases) {
        const auto where = "length " + std::to_string(c.data.size());
        EXPECT_EQ(png_crc32(bytes_of(c.data)), c.crc) << where;
        EXPECT_EQ(adler32(bytes_of(c.data)), c.adler) << where;
        // Cuts the data at a third, 9 bytes into 3 and 6. Feeding the first part's checksum into
        // the second call must give the checksum of the whole; for empty data both parts are
        // empty.
        const auto head = bytes_of(c.data).first(c.data.size() / 3);
        const auto tail = bytes_of(c.data).subspan(c.data.size() / 3);
        EXPECT_EQ(png_crc32(tail, png_crc32(head)), c.crc) << where;
        EXPECT_EQ(adler32(tail, adler32(head)), c.adler) << where;
    }
}

TEST(Png, EmptyDataIsOneEmptyFinalBlock) {
    // Two header bytes, the final-block flag, length 0 and its complement FFFF, then the Adler-32
    // of nothing, which is 1.
    const std::vector<std::uint8_t> want{0x78, 0x01, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01};
    EXPECT_EQ(zlib_stored({}), want);
}

// The IDAT of an image of each size, walked block by block.
TEST(Png, ImageIsCutIntoStoredBlocksOfAtMost65535Bytes) {
    // Each row is width * 4 bytes plus one filter byte, so 980 x 680 gives 680 * 3921 = 2'666'280.
    // Forty full blocks take 2'621'400 of that and leave 44'880 for the last.
    struct Case {
        std::uint32_t width, height;
        std::size_t filtered, blocks, last_block;
    } cases[] = {
        {980, 680, 2'666'280, 41, 44'880}, // the window at its default size
        {1, 1, 5, 1, 5},
        {1, 13'107, 65'535, 1, 65'535}, // exactly one full block
        {1, 13'108, 65'540, 2, 5},
        {16'384, 1, 65'537, 2, 2}, // a row longer than a block
    };
    for (const auto &c : cases) {
        const auto where = std::to_string(c.width) + "x" + std::to_string(c.height);
        std::vector<std::uint8_t> rgba(std::size_t{c.width} * c.height * 4);
        // The second term shifts the pattern every 4093 bytes; without it the values would repeat
        // every 256 bytes and could hide misplaced data.
        for (std::size_t i = 0; i < rgba.size(); ++i)
            rgba[i] = static_cast<std::uint8_t>(i * 7 + i / 4093);
        const std::vector<std::uint8_t> png = encode_png(c.width, c.height, rgba, PngCompression::Stored);

        // Signature, IHDR with its fields, then IDAT.
        ASSERT_GE(png.size(), 8u + 25 + 12 + 12) << where;
        EXPECT_EQ(std::vector<std::uint8_t>(png.begin(), png.begin() + 8),
                  (std::vector<std::uint8_t>{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}));
        EXPECT_EQ(be32(png, 8), 13u);
        EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
        EXPECT_EQ(be32(png, 16), c.width);
        EXPECT_EQ(be32(png, 20), c.height);
        // Eight bits per channel, colour type 6 for RGBA, then compression, filter and interlace
        // methods, each 0.
        EXPECT_EQ(std::vector<std::uint8_t>(png.begin() + 24, png.begin() + 29),
                  (std::vector<std::uint8_t>{8, 6, 0, 0, 0}));
        // The 8-byte signature plus 25 bytes of IHDR: 13 of data and 12 for length, type and CRC.
        const std::size_t idat_at = 33;
        const std::size_t idat_length = be32(png, idat_at);
        EXPECT_EQ(std::string(png.begin() + idat_at + 4, png.begin() + idat_at + 8), "IDAT");
        ASSERT_EQ(png.size(), idat_at + 12 + idat_length + 12) << where; // IEND follows
        EXPECT_EQ(be32(png, png.size() - 8), 0x49454E44u);               // "IEND"

        std::size_t at = idat_at + 8;
        EXPECT_EQ(png[at], 0x78);
        EXPECT_EQ(png[at + 1], 0x01);
        at += 2;
        std::size_t blocks = 0, filtered = 0, last = 0;
        std::vector<std::uint8_t> data;
        for (bool final_block = false; !final_block;) {
            // Guards the header reads below and ends the walk if no final block turns up.
            ASSERT_LT(at + 5, png.size()) << where;
            // Bit 0 marks the final block and the next two bits are 0 for a stored one, so no
            // value but 0 or 1 is valid.
            ASSERT_LE(png[at], 1) << where << " block " << blocks;
            final_block = png[at] == 1;
            // Block lengths put the low byte first, unlike the PNG fields: 44'880 is AF50 and is
            // stored as 50 AF. Its complement follows as a check.
            const std::size_t length = png[at + 1] | png[at + 2] << 8;
            EXPECT_EQ(length ^ (png[at + 3] | png[at + 4] << 8), 0xFFFFu) << where << " block " << blocks;
            EXPECT_TRUE(final_block || length == kStoredBlockMax) << where << " block " << blocks;
            data.insert(data.end(), png.begin() + static_cast<std::ptrdiff_t>(at + 5),
                        png.begin() + static_cast<std::ptrdiff_t>(at + 5 + length));
            at += 5 + length;
            filtered += length;
            last = length;
            ++blocks;
        }
        EXPECT_EQ(filtered, c.filtered) << where;
        EXPECT_EQ(blocks, c.blocks) << where;
        EXPECT_EQ(last, c.last_block) << where;
        // The checksum covers the joined block contents without their headers, and these four
        // bytes must be the last of the IDAT data.
        EXPECT_EQ(be32(png, at), adler32(data)) << where;
        EXPECT_EQ(at + 4, idat_at + 8 + idat_length) << where;
        // Every row behind a filter byte 0.
        const std::size_t row = std::size_t{c.width} * 4;
        // Every 97th row is enough of a sample. Rows lie row + 1 bytes apart because of the filter
        // byte.
        for (std::size_t y = 0; y < c.height; y += 97)
            ASSERT_EQ(data[y * (row + 1)], 0) << where << " row " << y;
    }
}

} // namespace
} // namespace parlowen
