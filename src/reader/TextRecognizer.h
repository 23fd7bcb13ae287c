#pragma once

#include "core/Result.h"
#include "recognition/TextDocument.h"

#include <QImage>
#include <QStringList>

#include <atomic>

namespace quorvel {

// Tesseract over one image. Blocking and slow (seconds for a 4K page): call
// it on a worker. Each call has a Tesseract instance of its own, as one
// instance must not be shared between threads.
class TextRecognizer {
public:
    // Where the language data is: $TESSDATA_PREFIX when set, else Debian's folder.
    static QString dataFolder();
    // The languages whose data is installed there ("eng", "deu", …).
    static QStringList installedLanguages(const QString& folder);
    // The user's languages (QLocale::uiLanguages' order) that are installed,
    // English when none is; may be empty when not even English is.
    static QStringList chooseLanguages(const QStringList& uiLanguages, const QStringList& installed);
    // The languages for this user on this machine.
    static QStringList defaultLanguages();

    // The words and their boxes, in the image's pixels (none for an empty
    // image). An error when the language data is missing, so that nothing is
    // kept as read until it is there, or when `cancel` turned true meanwhile.
    static Result<std::vector<TextDocument::Word>> recognize(const QImage& image, const QStringList& languages,
                                                             const std::atomic<bool>* cancel = nullptr);
};

} // namespace quorvel
