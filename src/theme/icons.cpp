// Each icon is a handful of strokes and fills given as offsets in points from its centre, x to the
// right and y downwards. Strokes are 1.6 wide unless a shape says otherwise. Outlines are stroked
// on the exact edge (Dear ImGui's AddRect and AddCircle move theirs half a pixel inwards).

#include "theme/icons.h"

#include "theme/look.h"

#include <cmath>
#include <initializer_list>
#include <numbers>

namespace parlowen {

namespace {

constexpr float kStroke = 1.6f;
constexpr float kCorner = 2.0f;

struct Pen {
    ImDrawList *painter;
    ImVec2 c;
    ImU32 color;

    ImVec2 at(float x, float y) const { return ImVec2(c.x + x, c.y + y); }

    void line(float x0, float y0, float x1, float y1, float width = kStroke) const {
        painter->AddLine(at(x0, y0), at(x1, y1), color, width);
    }
    void polyline(std::initializer_list<ImVec2> offsets, float width = kStroke) const {
        for (const ImVec2 &p : offsets)
            painter->PathLineTo(at(p.x, p.y));
        painter->PathStroke(color, ImDrawFlags_None, width);
    }
    void rounded_outline(float x0, float y0, float x1, float y1) const {
        painter->PathRect(at(x0, y0), at(x1, y1), kCorner);
        painter->PathStroke(color, ImDrawFlags_Closed, kStroke);
    }
    // A closed ring of distinct points: an arc from 0 to 2 pi would end on its first point, and
    // closing the path then adds a segment of no length, whose join juts out at 3 o'clock.
    void circle_outline(float x, float y, float r) const {
        constexpr int kPoints = 32;
        constexpr float kLast = 2.0f * std::numbers::pi_v<float> * (kPoints - 1) / kPoints;
        painter->PathArcTo(at(x, y), r, 0.0f, kLast, kPoints - 1);
        painter->PathStroke(color, ImDrawFlags_Closed, kStroke);
    }
    void triangle(float ax, float ay, float bx, float by, float cx, float cy) const {
        painter->AddTriangleFilled(at(ax, ay), at(bx, by), at(cx, cy), color);
    }
};

void draw_retry(const Pen &pen) {
    constexpr float kRadius = 5.5f;
    constexpr int kArcPoints = 18;
    for (int i = 0; i < kArcPoints; ++i) {
        const float a = static_cast<float>(i) / kArcPoints * std::numbers::pi_v<float> * 1.6f - 0.4f;
        pen.painter->PathLineTo(pen.at(kRadius * std::cos(a), kRadius * std::sin(a)));
    }
    // The arc's end at 1.6 pi - 0.4, at the circle's top left.
    pen.painter->PathLineTo(pen.at(-0.4715442f, -5.479749f));
    pen.painter->PathStroke(pen.color, ImDrawFlags_None, kStroke);
    // Arrow head at the arc's start, on the right just above the centre.
    const ImVec2 t(5.065835f, -2.141801f);
    pen.line(t.x, t.y, t.x - 0.5f, t.y - 4.0f);
    pen.line(t.x, t.y, t.x - 4.0f, t.y + 0.5f);
}

} // namespace

void draw_icon(ImDrawList *painter, ImVec2 center, Icon icon, Color color) {
    const Pen pen{painter, center, to_u32(color)};
    switch (icon) {
    case Icon::Close:
        pen.line(-4.5f, -4.5f, 4.5f, 4.5f);
        pen.line(4.5f, -4.5f, -4.5f, 4.5f);
        break;
    case Icon::Play: pen.triangle(-3.5f, -5.5f, 5.5f, 0.0f, -3.5f, 5.5f); break;
    case Icon::Stop: painter->AddRectFilled(pen.at(-5, -5), pen.at(5, 5), pen.color, kCorner); break;
    case Icon::Pause:
        painter->AddRectFilled(pen.at(-4.5f, -5.5f), pen.at(-1.5f, 5.5f), pen.color, 1.0f);
        painter->AddRectFilled(pen.at(1.5f, -5.5f), pen.at(4.5f, 5.5f), pen.color, 1.0f);
        break;
    case Icon::Plus:
        pen.line(-5, 0, 5, 0);
        pen.line(0, -5, 0, 5);
        break;
    case Icon::Folder:
        pen.rounded_outline(-7, -4, 7, 6);
        pen.polyline({{-7, -4}, {-7, -6.5f}, {-2, -6.5f}, {-0.5f, -4}});
        break;
    case Icon::Retry: draw_retry(pen); break;
    case Icon::Search:
        pen.circle_outline(-1.5f, -1.5f, 4.5f);
        pen.line(1.8f, 1.8f, 5.5f, 5.5f, 2.0f);
        break;
    case Icon::Copy:
        pen.polyline({{-6, 3.5f}, {-6, -6}, {2.5f, -6}});
        pen.rounded_outline(-2.5f, -3, 6, 6.5f);
        break;
    case Icon::Save:
        pen.line(0, -6.5f, 0, 2.5f);
        pen.polyline({{-3.5f, -1}, {0, 2.5f}, {3.5f, -1}});
        pen.polyline({{-6, 2}, {-6, 6}, {6, 6}, {6, 2}});
        break;
    case Icon::Check: pen.polyline({{-4.5f, 0.5f}, {-1.5f, 3.5f}, {4.5f, -3.5f}}, 1.9f); break;
    case Icon::Alert:
        pen.circle_outline(0, 0, 6.5f);
        pen.line(0, -3.5f, 0, 1, 1.8f);
        painter->AddCircleFilled(pen.at(0, 3.6f), 1.1f, pen.color);
        break;
    case Icon::Audio: {
        constexpr float kXs[] = {-6, -3, 0, 3, 6};
        constexpr float kLengths[] = {3, 7, 11, 6, 3.5f};
        for (int i = 0; i < 5; ++i)
            pen.line(kXs[i], -kLengths[i] / 2, kXs[i], kLengths[i] / 2, 1.9f);
        break;
    }
    case Icon::Video:
        pen.rounded_outline(-7.5f, -5.5f, 7.5f, 5.5f);
        pen.triangle(-2, -2.8f, 3, 0, -2, 2.8f);
        break;
    case Icon::ChevronDown: pen.polyline({{-4, -2}, {0, 2}, {4, -2}}); break;
    case Icon::ChevronRight: pen.polyline({{-2, -4}, {2, 0}, {-2, 4}}); break;
    }
}

} // namespace parlowen
