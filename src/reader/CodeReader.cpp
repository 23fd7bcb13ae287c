/*
 * Finds barcodes in an image by handing ZXing a grayscale copy, and returns each valid one with
 * its text, format name and box.
 */
#include "CodeReader.h"

// Must come before the ZXing header: it makes text() a UTF-8 std::string, which fromStdString
// expects.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <QPolygon>

namespace quorvel {

std::vector<TextDocument::Code> CodeReader::read(const QImage& image)
{
    std::vector<TextDocument::Code> codes;
    if (image.isNull())
        return codes;
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    // The view borrows the pixels, so gray has to outlive it. Rows are padded to four bytes: a
    // width of 101 has a stride of 104.
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints)) {
        if (!result.isValid())
            continue;
        QPolygon corners;
        for (const ZXing::PointI& p : result.position())
            corners << QPoint(p.x, p.y);
        const QRect box = corners.boundingRect().adjusted(0, 0, 1, 1) & gray.rect();
        // A box with nothing left inside the image is replaced by the whole image, so a code is
        // not returned with an empty box.
        codes.push_back({QString::fromStdString(result.text()), QString::fromLatin1(ZXing::ToString(result.format())),
                         box.isEmpty() ? gray.rect() : box});
    }
    return codes;
}

} // namespace quorvel
