#pragma once
// The program's icon, drawn from code so that no image file has to ship: the window icon, and the
// PNG and SVG files installed for the desktop's menus and file managers, all come from one
// description of its shapes.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace parlowen {

inline constexpr int kIconSize = 64;
std::array<std::uint8_t, kIconSize * kIconSize * 4> make_window_icon();

// The icon as `size` x `size` RGBA pixels, row by row (size at least 1; empty otherwise).
std::vector<std::uint8_t> app_icon_pixels(int size);

// The icon as an SVG document of the same shapes and colours.
std::string app_icon_svg();

// Writes the icon files the desktop looks for under `folder`: hicolor/NxN/apps/parlowen.png for
// each size in kAppIconSizes and hicolor/scalable/apps/parlowen.svg. Gives an error text, empty on
// success.
inline constexpr std::array<int, 6> kAppIconSizes = {16, 32, 48, 64, 128, 256};
std::string write_app_icon_files(const std::string &folder);

} // namespace parlowen
