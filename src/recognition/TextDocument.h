#pragma once

#include "core/Result.h"

#include <QByteArray>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace quorvel {

// What was read in one capture, kept beside its history entry as "text.json".
// Boxes are in the capture's own pixels (not logical points), so they fit the
// PNG whatever its scale.
struct TextDocument {
    struct Word {
        QString text;
        QRect box;
        int confidence = 0; // 0–100, as the recogniser rates it
        bool operator==(const Word&) const = default;
    };
    struct Code {
        QString text;
        QString format; // "QRCode", "EAN-13", …
        QRect box;
        bool operator==(const Code&) const = default;
    };

    static constexpr int version = 1;
    // The companion kind under which it lives next to the entry's PNG.
    static constexpr const char* companionKind = "text.json";

    int width = 0;
    int height = 0;
    QStringList languages;
    std::vector<Word> words; // in reading order
    std::vector<Code> codes;

    bool operator==(const TextDocument&) const = default;

    // The words as lines of text: a line ends where the next word starts
    // below the middle of the last one, or left of where it began.
    QString plainText() const;

    QByteArray toJson() const;
    // The file is outside input: anything but a well-formed document of a
    // known version is refused with a reason, and boxes are clipped to the
    // image so that nobody downstream can be sent outside it.
    static Result<TextDocument> fromJson(const QByteArray& json);

    Status write(const QString& path) const;
    // Absent file and unreadable file both give an error; the caller decides
    // whether that is worth a word.
    static Result<TextDocument> read(const QString& path);
};

} // namespace quorvel
