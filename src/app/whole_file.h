#pragma once
// Whole files written from the App's side: the icon files, and the screenshot mode's images for
// the part above the App, which reaches the disk only through here. Each goes through the system
// layer's replacement (platform/replace_file.h): written beside its name and renamed over it, so
// it appears whole or not at all. Any thread; never throws.

#include "util/png.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace parlowen {

// Writes `bytes` as the whole content of `path`, replacing a file of that name; the folder must
// exist. Gives the system's text when it could not, with `path` left as it was.
std::optional<std::string> write_whole_file(const std::filesystem::path &path, std::string_view bytes);
std::optional<std::string> write_whole_file(const std::filesystem::path &path,
                                            std::span<const std::uint8_t> bytes);

// Writes `rgba` (see encode_png) as a PNG file at `path`, as write_whole_file does. Gives a text
// when the image cannot be encoded (a side of 0, a wrong size) or the file not written.
std::optional<std::string> write_png_file(const std::filesystem::path &path, std::uint32_t width,
                                          std::uint32_t height, std::span<const std::uint8_t> rgba,
                                          PngCompression compression);

} // namespace parlowen
