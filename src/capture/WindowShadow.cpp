/*
 * Makes the shadow from the window's alpha alone, so it follows the real outline, rounded corners
 * included. The alpha is copied into a larger plane, shifted down, blurred and dimmed into the
 * canvas, and the window is painted on top.
 */
#include "WindowShadow.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace quorvel {

namespace {
// One pass of a running-sum box blur along rows (transposed output), on 8-bit alpha.
void boxBlurTransposed(const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out, int w, int h, int r)
{
    out.assign(std::size_t(w) * std::size_t(h), 0);
    // With r = 1 the window is 3: the row 0, 255, 255 becomes 85, 170, 170, since pixels outside
    // the row count as 0 and half the window is added for rounding.
    const int window = 2 * r + 1;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = in.data() + std::size_t(y) * std::size_t(w);
        int sum = 0;
        for (int x = -r; x <= r; ++x)
            sum += (x >= 0 && x < w) ? row[x] : 0;
        for (int x = 0; x < w; ++x) {
            out[std::size_t(x) * std::size_t(h) + std::size_t(y)] = std::uint8_t((sum + window / 2) / window);
            // Sliding the sum by one pixel in and one out keeps the cost independent of the
            // radius.
            const int add = x + r + 1, sub = x - r;
            sum += (add < w ? row[add] : 0) - (sub >= 0 ? row[sub] : 0);
        }
    }
}
} // namespace

std::optional<Image> WindowShadow::composite(const Image& image, double scale)
{
    if (image.isNull())
        return std::nullopt;
    // The margin must hold the blur and the offset: at scale 2 it is 80 pixels, while three passes
    // of radius 16 plus an offset of 16 reach 64.
    const int pad = int(40 * scale);
    const int w = image.width() + 2 * pad, h = image.height() + 2 * pad;
    Image canvas = Image::create(w, h);
    if (canvas.isNull())
        return std::nullopt;

    // Three box passes approximate a Gaussian whose extent is the blur radius.
    const double blur = 24 * scale;
    const int boxRadius = std::max(0, int(std::lround(blur / 3.0)));
    const int offsetY = int(std::lround(8 * scale));
    std::vector<std::uint8_t> a(std::size_t(w) * std::size_t(h), 0), b;
    for (int y = 0; y < image.height(); ++y) {
        const int ty = y + pad + offsetY;
        if (ty < 0 || ty >= h)
            continue;
        const std::uint8_t* src = image.row(y);
        for (int x = 0; x < image.width(); ++x)
            a[std::size_t(ty) * std::size_t(w) + std::size_t(x + pad)] = src[x * 4 + 3];
    }
    int cw = w, ch = h;
    // Each pass transposes the plane, hence the swapped sizes; after an even number of passes it
    // is w by h again, as the loop below expects.
    for (int pass = 0; pass < 6; ++pass) { // rows then columns, three times
        boxBlurTransposed(a, b, cw, ch, boxRadius);
        std::swap(a, b);
        std::swap(cw, ch);
    }
    for (int y = 0; y < h; ++y) {
        std::uint8_t* dst = canvas.mutableRow(y);
        // An opaque 255 becomes 115 at most.
        for (int x = 0; x < w; ++x)
            dst[x * 4 + 3] = std::uint8_t(std::lround(a[std::size_t(y) * std::size_t(w) + std::size_t(x)] * 0.45));
    }
    QImage target = canvas.paintTarget();
    QPainter painter(&target);
    painter.drawImage(QPoint(pad, pad), image.toQImage());
    painter.end();
    return canvas;
}

} // namespace quorvel
