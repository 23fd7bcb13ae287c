#pragma once

#include <QImage>
#include <QRect>
#include <QRectF>

namespace quorvel {

// What Pixelate and Black Out do to a capture's pixels. Both work in native
// pixels and read nothing outside the box, so what the box covers cannot
// leak in from its surroundings nor back out through them.
class Redaction {
public:
    // The pixels a mark's box covers: every pixel it touches, inside the image.
    static QRect coveredPixels(const QRectF& imageBox, QSize imageSize);
    // max(16, the box's shorter side / 4): at least a few glyph heights of
    // text fall into one block, so no letter survives as a shape.
    static int pixelateBlockSize(QSize box);
    // The covered pixels replaced by square blocks, each the mean of the
    // original pixels of that block inside the box; blocks start at the
    // box's top-left corner. Returns the box's new pixels.
    static QImage pixelated(const QImage& original, const QRect& box);
    // Pixelates `box` of `target` from the same box of `original`.
    static void pixelate(QImage& target, const QImage& original, const QRect& box);
    // Fills `box` with opaque black.
    static void blackOut(QImage& target, const QRect& box);
};

} // namespace quorvel
