#include "app/icon.h"

#include <algorithm>
#include <cmath>

namespace parlowen {

// A teal rounded square with a white sound wave of five bars, each pixel anti-aliased by coverage
// of a 4 x 4 sample grid.
std::array<std::uint8_t, kIconSize * kIconSize * 4> make_window_icon() {
    std::array<std::uint8_t, kIconSize * kIconSize * 4> px{};
    const float radius = 14.0f;
    const float bars[5][2] = {{14, 10}, {23, 18}, {32, 24}, {41, 16}, {50, 8}}; // x centre, half height
    auto inside_square = [&](float x, float y) {
        const float cx = std::clamp(x, 2.0f + radius, 62.0f - radius);
        const float cy = std::clamp(y, 2.0f + radius, 62.0f - radius);
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
    };
    auto inside_bar = [&](float x, float y) {
        for (const auto &b : bars) {
            const float half_w = 3.0f;
            const float cy = std::clamp(y, 32.0f - b[1] + half_w, 32.0f + b[1] - half_w);
            if ((x - b[0]) * (x - b[0]) + (y - cy) * (y - cy) <= half_w * half_w)
                return true;
        }
        return false;
    };
    for (int y = 0; y < kIconSize; ++y)
        for (int x = 0; x < kIconSize; ++x) {
            int square = 0, bar = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    const float fx = static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / 4.0f;
                    const float fy = static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / 4.0f;
                    if (inside_square(fx, fy)) {
                        ++square;
                        bar += inside_bar(fx, fy) ? 1 : 0;
                    }
                }
            const float t = square ? static_cast<float>(bar) / static_cast<float>(square) : 0.0f;
            auto mix = [t](float a, float b) {
                return static_cast<std::uint8_t>(std::lround(a + (b - a) * t));
            };
            std::uint8_t *p = &px[static_cast<std::size_t>((y * kIconSize + x) * 4)];
            p[0] = mix(0x07, 0xFF);
            p[1] = mix(0x78, 0xFF);
            p[2] = mix(0x8A, 0xFF);
            p[3] = static_cast<std::uint8_t>(square * 255 / 16);
        }
    return px;
}

} // namespace parlowen
