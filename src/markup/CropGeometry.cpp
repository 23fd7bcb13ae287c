/*
 * Rounds a dragged box to the nearest whole units, clips it to the image and refuses what is not
 * finite or comes out smaller than one unit.
 */
#include "CropGeometry.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

QRect CropGeometry::nativeRect(const QRectF& imageBox, QSize imageSize, double scale)
{
    const QRectF b = imageBox.normalized();
    if (!std::isfinite(b.left()) || !std::isfinite(b.top()) || !std::isfinite(b.right()) || !std::isfinite(b.bottom()))
        return {};
    const bool integral = scale >= 1 && std::abs(scale - std::round(scale)) < 1e-9;
    const double unit = integral ? std::round(scale) : 1.0;
    const auto snap = [unit](double v) { return std::round(v / unit) * unit; };
    const double left = std::max(0.0, snap(b.left())), top = std::max(0.0, snap(b.top()));
    // The image's own edge stays reachable even when its size is not a whole number of points.
    const auto clipFar = [unit](double v, int edge) { return v >= edge - unit / 2 ? double(edge) : std::min(v, double(edge)); };
    // With unit 2 and a width of 101, a box ending at 100.2 snaps to 100, which is within half a
    // unit of the edge, so the crop ends at 101.
    const double right = clipFar(snap(b.right()), imageSize.width());
    const double bottom = clipFar(snap(b.bottom()), imageSize.height());
    if (right - left < unit || bottom - top < unit)
        return {};
    return QRect(int(left), int(top), int(right - left), int(bottom - top));
}

} // namespace quorvel
