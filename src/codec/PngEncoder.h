#pragma once

#include "codec/PngFormat.h"

#include <QByteArray>

#include <optional>

namespace quorvel {

// PNG with the pixel density recorded as 72 × scale dots per inch (pHYs),
// deflated on several threads at once, yet one ordinary PNG stream.
class PngEncoder {
public:
    // Opaque images are written as RGB, others as straight-alpha RGBA.
    // Absent when the image is null, the scale is not positive, or memory
    // or the compressor fails.
    static std::optional<QByteArray> encode(const Image& image, double scale);
    // Frees the working memory, kept between encodings, when the program is idle.
    static void releaseScratch();
};

} // namespace quorvel
