/*
 * Turns one capture image into a TextDocument by running TextRecognizer for the words and
 * CodeReader for the codes. analyse() keeps the result in memory and tolerates failed text
 * recognition, while readInto() treats that as an error and writes the document as its last step.
 */
#include "CaptureReader.h"

#include "reader/CodeReader.h"
#include "reader/TextRecognizer.h"

#include <QFileInfo>
#include <QImageReader>

namespace quorvel {

CaptureInsight CaptureReader::analyse(const QImage& image, const QStringList& languages)
{
    TextDocument doc;
    doc.width = image.width();
    doc.height = image.height();
    doc.languages = languages;
    // An error is dropped here: the document then has no words but still gets its codes.
    if (auto words = TextRecognizer::recognize(image, languages))
        doc.words = std::move(*words);
    doc.codes = CodeReader::read(image);
    return CaptureInsight(std::move(doc));
}

Result<TextDocument> CaptureReader::readInto(const QString& imagePath, const QString& documentPath,
                                             const std::atomic<bool>* cancel)
{
    QImageReader reader(imagePath, "png");
    const QImage image = reader.read();
    if (image.isNull())
        return Error{"The capture could not be read."};
    TextDocument doc;
    doc.width = image.width();
    doc.height = image.height();
    doc.languages = TextRecognizer::defaultLanguages();
    Result<std::vector<TextDocument::Word>> words = TextRecognizer::recognize(image, doc.languages, cancel);
    if (!words)
        return words.error();
    doc.codes = CodeReader::read(image);
    doc.words = std::move(*words);
    // CodeReader takes no cancel flag, so a stop that arrives while it runs is noticed only here,
    // before the write.
    if (cancel && cancel->load())
        return Error{"The text recognition was stopped."};
    // A capture removed meanwhile leaves nothing behind.
    if (!QFileInfo::exists(imagePath))
        return Error{"The capture is gone."};
    if (const Status written = doc.write(documentPath); !written)
        return written.error();
    return doc;
}

} // namespace quorvel
