/*
 * Two renderers share one set of shape constants measured in a 64-unit square. draw() samples the
 * shapes into RGBA pixels for the window icon and the PNG files, and app_icon_svg() prints the
 * same numbers as SVG rectangles. A change to the constants therefore reaches both forms.
 * write_app_icon_files() lays the results out as a hicolor folder tree and stops at the first file
 * that fails.
 */
#include "app/icon.h"

#include "app/whole_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace parlowen {
namespace {

// A teal rounded square with a white sound wave of five bars, in a square of 64 units.
constexpr float kUnits = 64.0f;
constexpr float kSquareMin = 2.0f, kSquareMax = 62.0f, kSquareRadius = 14.0f;
constexpr float kBarHalfWidth = 3.0f, kBarMiddle = 32.0f;
constexpr float kBars[5][2] = {{14, 10}, {23, 18}, {32, 24}, {41, 16}, {50, 8}}; // x centre, half height
constexpr std::uint8_t kTeal[3] = {0x07, 0x78, 0x8A};

// Clamping finds the nearest point of an inner square from 16 to 48, whose corners are the centres
// of the corner arcs. A point is inside when it lies within 14 of that. (2, 32) is exactly 14 away
// and counts; (4, 4) gives 144 + 144 = 288, over 196, so the corner is cut round.
bool inside_square(float x, float y) {
    const float cx = std::clamp(x, kSquareMin + kSquareRadius, kSquareMax - kSquareRadius);
    const float cy = std::clamp(y, kSquareMin + kSquareRadius, kSquareMax - kSquareRadius);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= kSquareRadius * kSquareRadius;
}

// The same nearest-point test against a vertical line, which gives a bar with round ends. The
// first bar's line runs from 25 to 39 and its ends reach 22 and 42. A half height below
// kBarHalfWidth would reverse the bounds of std::clamp, which is undefined behaviour.
bool inside_bar(float x, float y) {
    for (const auto &b : kBars) {
        const float cy = std::clamp(y, kBarMiddle - b[1] + kBarHalfWidth, kBarMiddle + b[1] - kBarHalfWidth);
        if ((x - b[0]) * (x - b[0]) + (y - cy) * (y - cy) <= kBarHalfWidth * kBarHalfWidth)
            return true;
    }
    return false;
}

// Each pixel is anti-aliased by coverage of a 4 x 4 sample grid.
void draw(std::uint8_t *px, int size) {
    // Units per pixel: 4 at size 16, so samples there lie one unit apart, and 0.25 at size 256.
    const float scale = kUnits / static_cast<float>(size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            int square = 0, bar = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    // The added half puts each sample in the middle of its cell, at 0.125, 0.375,
                    // 0.625 and 0.875 of the pixel.
                    const float fx = (static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / 4.0f) * scale;
                    const float fy = (static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / 4.0f) * scale;
                    if (inside_square(fx, fy)) {
                        ++square;
                        // Counted only inside the square, so bar never exceeds square and t stays
                        // between 0 and 1.
                        bar += inside_bar(fx, fy) ? 1 : 0;
                    }
                }
            // White's share of the covered samples, not of all 16: the colour is not
            // premultiplied, and the edge fades through alpha alone. With 8 samples covered and 4
            // of them white, t is 0.5 and alpha is 8 * 255 / 16 = 127. A pixel with no coverage
            // would otherwise divide zero by zero.
            const float t = square ? static_cast<float>(bar) / static_cast<float>(square) : 0.0f;
            auto mix = [t](float a, float b) {
                return static_cast<std::uint8_t>(std::lround(a + (b - a) * t));
            };
            std::uint8_t *p = &px[(static_cast<std::size_t>(y) * static_cast<std::size_t>(size) +
                                   static_cast<std::size_t>(x)) *
                                  4];
            p[0] = mix(kTeal[0], 0xFF);
            p[1] = mix(kTeal[1], 0xFF);
            p[2] = mix(kTeal[2], 0xFF);
            p[3] = static_cast<std::uint8_t>(square * 255 / 16);
        }
}

} // namespace

std::array<std::uint8_t, kIconSize * kIconSize * 4> make_window_icon() {
    std::array<std::uint8_t, kIconSize * kIconSize * 4> px{};
    draw(px.data(), kIconSize);
    return px;
}

std::vector<std::uint8_t> app_icon_pixels(int size) {
    // A negative size would turn into a huge unsigned one in the allocation below.
    if (size < 1)
        return {};
    std::vector<std::uint8_t> px(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4);
    draw(px.data(), size);
    return px;
}

std::string app_icon_svg() {
    // snprintf cuts a longer line off without a word, so a longer format needs a larger buffer.
    char line[160];
    std::snprintf(
        line, sizeof line,
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%g\" height=\"%g\" viewBox=\"0 0 %g %g\">\n",
        kUnits, kUnits, kUnits, kUnits);
    std::string svg = line;
    std::snprintf(line, sizeof line,
                  "  <rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" rx=\"%g\" fill=\"#%02X%02X%02X\"/>\n",
                  kSquareMin, kSquareMin, kSquareMax - kSquareMin, kSquareMax - kSquareMin, kSquareRadius,
                  kTeal[0], kTeal[1], kTeal[2]);
    svg += line;
    // The first bar becomes x 11, y 22, width 6, height 20 with radius 3, the same outline that
    // inside_bar tests.
    for (const auto &b : kBars) {
        std::snprintf(line, sizeof line,
                      "  <rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" rx=\"%g\" fill=\"#FFFFFF\"/>\n",
                      b[0] - kBarHalfWidth, kBarMiddle - b[1], 2 * kBarHalfWidth, 2 * b[1], kBarHalfWidth);
        svg += line;
    }
    return svg + "</svg>\n";
}

std::string write_app_icon_files(const std::string &folder) {
    namespace fs = std::filesystem;
    const fs::path hicolor = fs::path(folder) / "hicolor";
    std::error_code ec;
    for (const int size : kAppIconSizes) {
        const fs::path dir = hicolor / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
        // The error code only keeps a failure from throwing. It is not read: the result of the
        // write below decides.
        fs::create_directories(dir, ec);
        const auto side = static_cast<std::uint32_t>(size);
        if (write_png_file(dir / "parlowen.png", side, side, app_icon_pixels(size), PngCompression::Best))
            return "could not write " + (dir / "parlowen.png").string();
    }
    const fs::path scalable = hicolor / "scalable" / "apps";
    fs::create_directories(scalable, ec);
    if (write_whole_file(scalable / "parlowen.svg", app_icon_svg()))
        return "could not write " + (scalable / "parlowen.svg").string();
    return {};
}

} // namespace parlowen
