#pragma once

#include <algorithm>
#include <cmath>

namespace quorvel {

// Rectangles in points or pixels; which space a value lives in is the caller's
// contract (global space is y-up from the primary display's bottom-left).
struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    bool isEmpty() const { return width <= 0 || height <= 0; }
    // Half-open on the far edges, so adjacent screens never both claim a point.
    bool contains(Point p) const { return p.x >= x && p.x < maxX() && p.y >= y && p.y < maxY(); }
    bool operator==(const Rect&) const = default;
};

struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PixelRect&) const = default;

    PixelRect intersected(const PixelRect& o) const
    {
        const int l = std::max(x, o.x);
        const int t = std::max(y, o.y);
        const int r = std::min(x + width, o.x + o.width);
        const int b = std::min(y + height, o.y + o.height);
        if (r <= l || b <= t)
            return {};
        return {l, t, r - l, b - t};
    }
};

} // namespace quorvel
