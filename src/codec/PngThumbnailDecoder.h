#pragma once

#include "codec/PngFormat.h"

#include <QImage>
#include <QSize>

#include <cstdint>

class QIODevice;

namespace quorvel {

// Decodes a PNG straight to a small size: the image data is inflated and
// unfiltered one row at a time and box-averaged into the output rows, so
// memory grows with the width only, never with width × height. It reads the
// program's own kind of PNG (8-bit RGB or RGBA, not interlaced); anything else
// is answered `unsupported` for a general reader to take.
class PngThumbnailDecoder {
public:
    // Sizes beyond the program's own decoding limits are refused from the
    // header, before any inflating; memory grows with the width only, so the
    // tallest capture is read like any other.
    static constexpr int kMaxSide = int(Png::kMaxDecodeSide);
    static constexpr std::int64_t kMaxPixels = Png::kMaxDecodePixels;

    enum class Status { ok, unsupported, tooLarge, failed };

    struct Result {
        Status status = Status::failed;
        QImage image;      // ARGB32_Premultiplied, fitted into the box; null unless ok
        QSize sourceSize;  // from the header, when it could be read
    };

    // The whole image fitted into `box` with its aspect kept, never enlarged.
    static Result decode(QIODevice& device, QSize box);
    static Result decode(const QString& path, QSize box);

    // The size `source` takes inside `box`: aspect kept, at least 1 × 1, never larger than `source`.
    static QSize fittedSize(QSize source, QSize box);
};

} // namespace quorvel
