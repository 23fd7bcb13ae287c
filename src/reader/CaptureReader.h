#pragma once

#include "core/Result.h"
#include "recognition/CaptureInsight.h"
#include "recognition/TextDocument.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <atomic>

namespace quorvel {

// Reads text and codes out of captures, with Tesseract and ZXing-C++. It runs
// in quorvel-reader, a process of its own, never in the tray program: seconds
// of an outside library's work on every capture can then neither take the
// program down nor keep its memory.
class CaptureReader {
public:
    // Recognises text and codes now: seconds for a large capture. Without the
    // languages' data there are codes but no words.
    static CaptureInsight analyse(const QImage& image, const QStringList& languages);

    // Reads the PNG at imagePath and writes its document to documentPath
    // (atomically), in the user's languages. Stops without writing once
    // `cancel` is set, and writes nothing for a capture removed meanwhile.
    static Result<TextDocument> readInto(const QString& imagePath, const QString& documentPath,
                                         const std::atomic<bool>* cancel);
};

} // namespace quorvel
