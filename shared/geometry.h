// Integer rectangles, points and RGB colours shared by every module.
#pragma once

#include <cstdint>
#include <optional>

namespace tallowen {

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Color {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(const Color&, const Color&) = default;
};

// Sizes are never negative, so halves round down.
struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    constexpr int right() const { return x + width; }
    constexpr int bottom() const { return y + height; }
    constexpr int centerx() const { return x + width / 2; }
    constexpr int centery() const { return y + height / 2; }
    constexpr Point center() const { return {centerx(), centery()}; }

    // Halves of dw and dh are rounded toward zero (C++ integer division).
    constexpr Rect inflate(int dw, int dh) const { return {x - dw / 2, y - dh / 2, width + dw, height + dh}; }

    constexpr bool contains(Point p) const { return x <= p.x && p.x < right() && y <= p.y && p.y < bottom(); }
    constexpr bool empty() const { return width <= 0 || height <= 0; }
    // Every pixel of `r` lies in this rectangle (an empty `r` lies anywhere).
    constexpr bool covers(const Rect& r) const {
        return r.empty() || (x <= r.x && y <= r.y && r.right() <= right() && r.bottom() <= bottom());
    }

    friend bool operator==(const Rect&, const Rect&) = default;
};

// The smallest rectangle holding both; an empty one adds nothing.
constexpr Rect united(const Rect& a, const Rect& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    const int x0 = a.x < b.x ? a.x : b.x;
    const int y0 = a.y < b.y ? a.y : b.y;
    const int x1 = a.right() > b.right() ? a.right() : b.right();
    const int y1 = a.bottom() > b.bottom() ? a.bottom() : b.bottom();
    return {x0, y0, x1 - x0, y1 - y0};
}

// The pixels both hold; empty (0 × 0) when they do not meet.
constexpr Rect intersection(const Rect& a, const Rect& b) {
    const int x0 = a.x > b.x ? a.x : b.x;
    const int y0 = a.y > b.y ? a.y : b.y;
    const int x1 = a.right() < b.right() ? a.right() : b.right();
    const int y1 = a.bottom() < b.bottom() ? a.bottom() : b.bottom();
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

// Placement of an image of size (w, h) by an anchor point.
constexpr Rect rect_centered_at(int w, int h, int cx, int cy) { return {cx - w / 2, cy - h / 2, w, h}; }
constexpr Rect rect_midtop_at(int w, int h, int cx, int top) { return {cx - w / 2, top, w, h}; }
constexpr Rect rect_topright_at(int w, int h, int rx, int y) { return {rx - w, y, w, h}; }

}  // namespace tallowen
