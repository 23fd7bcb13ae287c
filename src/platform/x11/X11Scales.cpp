/*
 * Converts between root pixels and points with one scale per display. scaleOf() supplies a
 * positive divisor to the others, and toPixels() derives its factor from pointSize(), so both
 * directions rest on the same table.
 */
#include "X11Scales.h"

#include <cmath>

namespace quorvel {

double X11Scales::scaleOf(std::uint32_t displayID) const
{
    // A stored 0, negative or NaN scale also becomes 1, as the result is used as a divisor.
    auto it = scales_.find(displayID);
    return it == scales_.end() || !(it->second > 0) ? 1.0 : it->second;
}

Size X11Scales::pointSize(const X11Monitor& monitor) const
{
    const double s = scaleOf(monitor.displayID);
    return {monitor.native.width / s, monitor.native.height / s};
}

Rect X11Scales::toPoints(const PixelRect& native, const std::vector<X11Monitor>& monitors) const
{
    if (monitors.empty())
        return {double(native.x), double(native.y), double(native.width), double(native.height)};
    const X11Monitor* on = &monitors.front();
    const int cx = native.x + native.width / 2, cy = native.y + native.height / 2;
    for (const X11Monitor& m : monitors)
        if (cx >= m.native.x && cx < m.native.x + m.native.width && cy >= m.native.y &&
            cy < m.native.y + m.native.height) {
            on = &m;
            break;
        }
    const double s = scaleOf(on->displayID);
    const double ox = on->native.x, oy = on->native.y;
    const double px = monitors.front().native.x, py = monitors.front().native.y;
    // With the first display at x 0 and another at 1920 of scale 2, native x 2120 gives 1920 + 200
    // / 2 = 2020; a width of 400 gives 200.
    return {ox + (native.x - ox) / s - px, oy + (native.y - oy) / s - py, native.width / s, native.height / s};
}

PixelRect X11Scales::toPixels(const Rect& local, const X11Monitor& monitor) const
{
    // The ratio the display's own sizes show, which is what the capture
    // engine multiplies by as well, so both land on the same pixel edges.
    const double s = monitor.native.width / pointSize(monitor).width;
    // At scale 1.25, points 1 to 3 become pixels 1 to 4, and points 3 to 5 become 4 to 6: the
    // shared edge agrees though the widths are 3 and 2.
    const int left = int(std::lround(local.minX() * s)), right = int(std::lround(local.maxX() * s));
    const int top = int(std::lround(local.minY() * s)), bottom = int(std::lround(local.maxY() * s));
    return {monitor.native.x + left, monitor.native.y + top, right - left, bottom - top};
}

} // namespace quorvel
