#pragma once
// PNG images from RGBA pixels: the icon files the desktop shows, compressed as far as zlib goes,
// and the screenshot mode's window images, whose data goes into stored deflate blocks so that
// writing one costs little more than copying the pixels. Any thread.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace parlowen {

// The CRC-32 of PNG and zlib (reflected polynomial 0xEDB88320, all ones in and out), continued
// from `crc` (the value of the bytes before; 0 for none).
std::uint32_t png_crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

// zlib's Adler-32, continued from `adler` (1 for no bytes).
std::uint32_t adler32(std::span<const std::uint8_t> bytes, std::uint32_t adler = 1);

// The largest stored deflate block.
inline constexpr std::size_t kStoredBlockMax = 65'535;

// `data` as a zlib stream of stored blocks: header 78 01, blocks of at most kStoredBlockMax bytes
// (empty data gives the one block 01 00 00 FF FF), then the Adler-32 of the data.
std::vector<std::uint8_t> zlib_stored(std::span<const std::uint8_t> data);

enum class PngCompression {
    Stored, // zlib_stored: fast, as large as the pixels
    Best,   // zlib's best compression: small, and slow for large images
};

// A complete PNG file (8-bit RGBA, no interlace) of `rgba`: width × height pixels of 4 bytes,
// rows from the top. Empty when a side is 0, when `rgba` does not hold exactly width × height × 4
// bytes, or when compression fails (out of memory).
std::vector<std::uint8_t> encode_png(std::uint32_t width, std::uint32_t height,
                                     std::span<const std::uint8_t> rgba, PngCompression compression);

} // namespace parlowen
