#pragma once
// PNG images from RGBA pixels, for the icon files the desktop shows. Any thread.

#include <cstdint>
#include <string>

namespace parlowen {

// A PNG file (8-bit RGBA, not interlaced) of `width` x `height` pixels taken row by row from
// `rgba`, four bytes a pixel; empty when a side is below 1 or compression fails (out of memory).
std::string encode_png(const std::uint8_t *rgba, int width, int height);

} // namespace parlowen
