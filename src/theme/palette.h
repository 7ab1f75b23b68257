#pragma once
// The 19 named colours of the light and the dark theme. Every custom-drawn colour comes from here.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace parlowen {

struct Color {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Color &) const = default;
};

constexpr Color rgb(std::uint32_t hex) {
    return Color{static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8),
                 static_cast<std::uint8_t>(hex), 255};
}

enum class Theme { Light, Dark };

struct Palette {
    Color background, surface, surface_alt, border, text, text_muted, accent, accent_text, on_accent,
        accent_soft, button_fill, button_hover, control_fill, success, success_soft, warning, warning_soft,
        danger, danger_soft;
};

inline constexpr Palette kLightPalette{
    rgb(0xF5F6F8), rgb(0xFFFFFF), rgb(0xF2F6F7), rgb(0xE2E5EB), rgb(0x1A1C22), rgb(0x5F6471), rgb(0x07788A),
    rgb(0x05616F), rgb(0xFFFFFF), rgb(0xDFF1F4), rgb(0xFFFFFF), rgb(0xEFF1F5), rgb(0xE9EBF0), rgb(0x17794A),
    rgb(0xE5F4EC), rgb(0x8F5600), rgb(0xFBF0DC), rgb(0xC0302E), rgb(0xFCEBEA)};

inline constexpr Palette kDarkPalette{
    rgb(0x121318), rgb(0x1B1D24), rgb(0x22252E), rgb(0x2C2F3A), rgb(0xEAECF1), rgb(0x989DAB), rgb(0x45BFD2),
    rgb(0x7DD5E3), rgb(0x0A1518), rgb(0x15343B), rgb(0x23262F), rgb(0x2C303B), rgb(0x2E313C), rgb(0x5CCB8F),
    rgb(0x1B3328), rgb(0xE5AE55), rgb(0x3A2E19), rgb(0xFF8A85), rgb(0x3E2226)};

inline const Palette &palette_for(Theme theme) {
    return theme == Theme::Dark ? kDarkPalette : kLightPalette;
}

// The colour `t` of the way from `a` to `b` (0 gives a, 1 gives b), channel by channel.
inline Color mix(Color a, Color b, float t) {
    auto channel = [t](std::uint8_t x, std::uint8_t y) {
        return static_cast<std::uint8_t>(std::clamp(std::lround(x + (y - x) * t), 0L, 255L));
    };
    return Color{channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b), channel(a.a, b.a)};
}

// `c` with its coverage scaled by `k`. Dear ImGui blends straight alpha, so scaling alpha alone
// paints what scaling all four channels of a premultiplied colour paints.
inline Color faded(Color c, float k) {
    c.a = static_cast<std::uint8_t>(std::clamp(std::lround(c.a * k), 0L, 255L));
    return c;
}

} // namespace parlowen
