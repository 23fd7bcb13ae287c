#pragma once

#include <QRect>
#include <QRectF>
#include <QSize>

namespace quorvel {

// Where a crop cuts a capture, in native pixels.
class CropGeometry {
public:
    // The dragged box snapped to whole points (multiples of an integral
    // scale, else whole pixels) and clipped to the image, so the cropped
    // file keeps its density and a whole size in points; empty when less
    // than one point is left either way.
    static QRect nativeRect(const QRectF& imageBox, QSize imageSize, double scale);
};

} // namespace quorvel
