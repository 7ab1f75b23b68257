/*
 * Builds a PNG in memory: each pixel row gets a filter byte, the rows become one zlib stream, and
 * the stream is wrapped in chunks with lengths and checksums. The stream is either written here as
 * uncompressed blocks or made by zlib. Failure travels back as an empty vector, which a finished
 * stream or file never is.
 */
#include "util/png.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace parlowen {

namespace {

// Works out the CRC of each byte value bit by bit at compile time, so the checksum loop can take a
// whole byte per step. Entry 128 shifts right seven times to 1, and the eighth step gives
// 0xEDB88320.
constexpr std::array<std::uint32_t, 256> make_crc_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = make_crc_table();

void put_u32_be(std::vector<std::uint8_t> &out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void put_u16_le(std::vector<std::uint8_t> &out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Length, type, data, and the CRC-32 of type and data.
void put_chunk(std::vector<std::uint8_t> &out, std::string_view type, std::span<const std::uint8_t> data) {
    put_u32_be(out, static_cast<std::uint32_t>(data.size()));
    // The checksum leaves out the length, so it starts here. An index stays good when the
    // insertions reallocate the buffer; an iterator would not.
    const std::size_t type_at = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    put_u32_be(out, png_crc32(std::span(out).subspan(type_at)));
}

} // namespace

std::uint32_t png_crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
    // Undoes the closing inversion of the value passed in, so a checksum can continue over several
    // pieces; the default 0 becomes the all-ones start.
    std::uint32_t c = ~crc;
    for (std::uint8_t b : bytes)
        c = kCrcTable[(c ^ b) & 0xFF] ^ (c >> 8);
    return ~c;
}

std::uint32_t adler32(std::span<const std::uint8_t> bytes, std::uint32_t adler) {
    constexpr std::uint32_t kMod = 65'521;
    // 5552 bytes is the longest run whose sums cannot overflow 32 bits before the modulus.
    constexpr std::size_t kRun = 5'552;
    // a sums the bytes and b sums the successive values of a. From the start value 1, the single
    // byte 0x61 makes both 0x62, giving 0x00620062.
    std::uint32_t a = adler & 0xFFFF, b = adler >> 16;
    while (!bytes.empty()) {
        const std::size_t n = std::min(bytes.size(), kRun);
        for (std::uint8_t x : bytes.first(n)) {
            a += x;
            b += a;
        }
        a %= kMod;
        b %= kMod;
        bytes = bytes.subspan(n);
    }
    return (b << 16) | a;
}

std::vector<std::uint8_t> zlib_stored(std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> out;
    // Rounds up: 65,535 bytes take 1 block and 65,536 take 2.
    const std::size_t blocks = data.empty() ? 1 : (data.size() + kStoredBlockMax - 1) / kStoredBlockMax;
    // 2 header bytes, 5 per block for its flag byte and two lengths, and 4 for the Adler-32.
    out.reserve(2 + data.size() + 5 * blocks + 4);
    out.push_back(0x78);
    out.push_back(0x01);
    std::size_t at = 0;
    // The test stands at the end so that empty data still passes once and writes its final block.
    do {
        const std::size_t n = std::min(data.size() - at, kStoredBlockMax);
        const bool last = at + n == data.size();
        out.push_back(last ? 0x01 : 0x00);
        put_u16_le(out, static_cast<std::uint16_t>(n));
        // The length again with its bits inverted, as the format requires: 3 bytes of data give 03
        // 00 FC FF.
        put_u16_le(out, static_cast<std::uint16_t>(~n));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                   data.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    } while (at < data.size());
    put_u32_be(out, adler32(data));
    return out;
}

namespace {

// zlib's best compression of `data`; empty when it fails.
std::vector<std::uint8_t> zlib_best(std::span<const std::uint8_t> data) {
    // The worst-case size, so the result fits; compress2 then overwrites packed_size with the size
    // really used.
    uLongf packed_size = compressBound(static_cast<uLong>(data.size()));
    std::vector<std::uint8_t> packed(packed_size);
    if (compress2(packed.data(), &packed_size, data.data(), static_cast<uLong>(data.size()),
                  Z_BEST_COMPRESSION) != Z_OK)
        return {};
    packed.resize(packed_size);
    return packed;
}

} // namespace

std::vector<std::uint8_t> encode_png(std::uint32_t width, std::uint32_t height,
                                     std::span<const std::uint8_t> rgba, PngCompression compression) {
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    // Dividing avoids an overflow in row × height, and the zero tests come first because row is
    // the divisor. A 2 × 3 image has rows of 8 bytes, and 24 / 8 gives the 3 expected.
    if (width == 0 || height == 0 || rgba.size() / row != height || rgba.size() % row != 0)
        return {};

    // Each row behind its filter byte 0 (none).
    std::vector<std::uint8_t> filtered;
    filtered.reserve((row + 1) * height);
    for (std::size_t y = 0; y < height; ++y) {
        filtered.push_back(0);
        const auto line = rgba.subspan(y * row, row);
        filtered.insert(filtered.end(), line.begin(), line.end());
    }

    std::vector<std::uint8_t> header;
    put_u32_be(header, width);
    put_u32_be(header, height);
    header.insert(header.end(), {8, 6, 0, 0, 0}); // depth 8, RGBA, deflate, filter set 0, no interlace

    const std::vector<std::uint8_t> stream =
        compression == PngCompression::Stored ? zlib_stored(filtered) : zlib_best(filtered);
    if (stream.empty())
        return {};
    std::vector<std::uint8_t> out{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    // IHDR takes 25 bytes, 12 of framing and 13 of data; the other two chunks add 12 each to what
    // they hold.
    out.reserve(out.size() + 25 + 12 + stream.size() + 12);
    put_chunk(out, "IHDR", header);
    put_chunk(out, "IDAT", stream);
    put_chunk(out, "IEND", {});
    return out;
}

} // namespace parlowen
