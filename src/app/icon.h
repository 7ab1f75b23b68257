#pragma once
// The window icon: a 64 x 64 RGBA image drawn from code, so no image file has to ship.

#include <array>
#include <cstdint>

namespace parlowen {

inline constexpr int kIconSize = 64;
std::array<std::uint8_t, kIconSize * kIconSize * 4> make_window_icon();

} // namespace parlowen
