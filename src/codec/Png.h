#pragma once

#include "core/Image.h"

#include <QByteArray>

#include <optional>

namespace quorvel {

// PNG with the pixel density recorded as 72 × scale dots per inch (pHYs).
namespace Png {

struct Decoded {
    Image image;
    double scale = 1.0; // 1.0 when the file records no density
};

// Encodes on several threads at once, yet yields one ordinary PNG stream.
// Opaque images are written as RGB, others as straight-alpha RGBA.
std::optional<QByteArray> encode(const Image& image, double scale);
std::optional<Decoded> decode(const QByteArray& bytes);
// Frees the encoder's working memory, kept between encodings, when idle.
void releaseScratch();

// Pixels per metre for a scale, and back; the way back rounds to 1/100 so
// that 5669 px/m reads as exactly 2.0.
std::uint32_t pixelsPerMetre(double scale);
double scaleFromPixelsPerMetre(std::uint32_t ppm);

} // namespace Png
} // namespace quorvel
