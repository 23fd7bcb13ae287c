/*
 * Hides parts of an image, either under blocks of averaged colour or under solid black.
 * coveredPixels turns a drawn box into the whole-pixel rectangle that the other functions take.
 * pixelate reads from one image and writes to another, while blackOut needs only its target. Both
 * replace the pixels they cover instead of blending with them.
 */
#include "Redaction.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quorvel {

// Rounds outward, so a pixel the box only touches is covered whole: 10.4 to 20.2 becomes 10 to 21,
// 11 pixels wide. A box dragged up or to the left is normalized first.
QRect Redaction::coveredPixels(const QRectF& imageBox, QSize imageSize)
{
    const QRectF b = imageBox.normalized();
    if (!std::isfinite(b.left()) || !std::isfinite(b.top()) || !std::isfinite(b.right()) || !std::isfinite(b.bottom()))
        return {};
    const double left = std::max(0.0, std::floor(b.left())), top = std::max(0.0, std::floor(b.top()));
    // Clipping happens in double, before the casts, so that a huge box cannot overflow an int.
    const double right = std::min(double(imageSize.width()), std::ceil(b.right()));
    const double bottom = std::min(double(imageSize.height()), std::ceil(b.bottom()));
    if (right <= left || bottom <= top)
        return {};
    return QRect(int(left), int(top), int(right - left), int(bottom - top));
}

int Redaction::pixelateBlockSize(QSize box)
{
    // A quarter of the shorter side, but at least 16: 200 by 100 gives 25, 40 by 30 gives 16.
    return std::max(16, std::min(box.width(), box.height()) / 4);
}

QImage Redaction::pixelated(const QImage& original, const QRect& box)
{
    const QRect inside = box & original.rect();
    if (inside.isEmpty())
        return {};
    // The loops read raw scan lines as 32-bit QRgb, which holds only for a format laid out that
    // way.
    const QImage source = original.format() == QImage::Format_ARGB32_Premultiplied
                              ? original
                              : original.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out(inside.size(), QImage::Format_ARGB32_Premultiplied);
    // Taken from the whole box, so clipping at the image's edge does not make the blocks smaller.
    const int block = pixelateBlockSize(box.size());
    for (int by = 0; by < inside.height(); by += block) {
        const int bh = std::min(block, inside.height() - by);
        for (int bx = 0; bx < inside.width(); bx += block) {
            // The last block may be narrower: 90 pixels in blocks of 25 leave one of 15.
            const int bw = std::min(block, inside.width() - bx);
            // Premultiplied channels average correctly, alpha and all.
            std::uint64_t sum[4] = {0, 0, 0, 0};
            for (int y = 0; y < bh; ++y) {
                const auto* row = reinterpret_cast<const QRgb*>(source.constScanLine(inside.top() + by + y)) +
                                  inside.left() + bx;
                for (int x = 0; x < bw; ++x) {
                    sum[0] += qAlpha(row[x]);
                    sum[1] += qRed(row[x]);
                    sum[2] += qGreen(row[x]);
                    sum[3] += qBlue(row[x]);
                }
            }
            const std::uint64_t n = std::uint64_t(bw) * std::uint64_t(bh);
            // Adding half of n rounds to the nearest: a sum of 7 over 4 pixels gives 2, not 1.
            const auto mean = [n](std::uint64_t s) { return int((s + n / 2) / n); };
            const QRgb value = qRgba(mean(sum[1]), mean(sum[2]), mean(sum[3]), mean(sum[0]));
            for (int y = 0; y < bh; ++y) {
                auto* row = reinterpret_cast<QRgb*>(out.scanLine(by + y)) + bx;
                std::fill(row, row + bw, value);
            }
        }
    }
    return out;
}

void Redaction::pixelate(QImage& target, const QImage& original, const QRect& box)
{
    const QImage blocks = pixelated(original, box);
    if (blocks.isNull())
        return;
    QPainter painter(&target);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // The same corner is used in both images, so target and original must share their pixel
    // coordinates.
    painter.drawImage((box & original.rect()).topLeft(), blocks);
}

void Redaction::blackOut(QImage& target, const QRect& box)
{
    QPainter painter(&target);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // The colour is opaque, so transparent pixels turn solid black too.
    painter.fillRect(box & target.rect(), QColor(0, 0, 0));
}

} // namespace quorvel
