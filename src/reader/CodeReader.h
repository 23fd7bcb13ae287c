#pragma once

#include "recognition/TextDocument.h"

#include <QImage>

#include <vector>

namespace quorvel {

// QR codes and barcodes in an image, with ZXing-C++. Blocking: call it on a worker.
class CodeReader {
public:
    // Every code found, its box in the image's pixels.
    static std::vector<TextDocument::Code> read(const QImage& image);
};

} // namespace quorvel
