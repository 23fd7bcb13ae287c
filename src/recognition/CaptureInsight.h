#pragma once

#include "recognition/TextDocument.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace quorvel {

// What a capture says, for the markup editor's "Copy Text", "Copy Code",
// "Open Link" and "Hide Personal Data". Boxes are in the capture's own
// pixels (a 2× capture's boxes are twice its logical size).
//
//     // from what the history keeps (quorvel-reader writes it):
//     std::optional<CaptureInsight> kept = CaptureInsight::load(documentPath);
//
// Opening a link is the caller's: only on a click, only when isWebLink, and
// through the platform's opener.
class CaptureInsight {
public:
    struct Code {
        QString text;
        QString format; // "QRCode", "EAN-13", …
        QRect box;
        bool isWebLink = false; // an http or https URL, safe to offer "Open Link" for
    };

    // The document kept beside a history entry
    // (CaptureHistoryStore::companionPath(entry, TextDocument::companionKind));
    // absent when it is missing or not valid. Reads a file: a worker's job too.
    static std::optional<CaptureInsight> load(const QString& documentPath);

    explicit CaptureInsight(TextDocument document);

    // The recognised text, line by line; empty when there is none.
    QString text() const;
    std::vector<Code> codes() const;
    // Boxes over e-mail addresses, links with tokens, IP addresses, phone
    // numbers and long keys: proposals for the user to accept or drop.
    std::vector<QRect> personalData() const;

    const TextDocument& document() const { return document_; }

    static bool isWebLink(const QString& text);

private:
    TextDocument document_;
};

} // namespace quorvel
