/*
 * Converts recognised text between TextDocument, compact JSON and plain lines. toJson() and
 * fromJson() mirror each other, so a key changed in one has to change in the other, and write()
 * and read() add the file access. fromJson() checks the version and the image size before the
 * lists, because the size bounds the boxes in them. The first malformed entry refuses the whole
 * document, so a caller gets a complete one or an error.
 */
#include "TextDocument.h"

#include "core/AtomicFile.h"
#include "core/SmallFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quorvel {

namespace {
// A capture is at most a few displays wide; anything larger is not ours.
constexpr int kMaxSide = 1 << 16;
// 32 << 20 is 33,554,432 bytes, or 32 MiB.
constexpr qint64 kMaxFileBytes = 32 << 20;
// Compared with QString::size(), which counts UTF-16 units, so a character outside the basic plane
// counts as two.
constexpr int kMaxTextChars = 4096;

// boxFrom() reads these four numbers back by position, so their order is part of the format.
QJsonArray boxArray(const QRect& box) { return {box.x(), box.y(), box.width(), box.height()}; }

std::optional<QRect> boxFrom(const QJsonValue& value, const QRect& image)
{
    const QJsonArray a = value.toArray();
    if (a.size() != 4)
        return std::nullopt;
    int v[4];
    for (int i = 0; i < 4; ++i) {
        const double d = a[i].toDouble(-1);
        // The range is checked before the conversion to int, which would be undefined for a huge
        // value. The last test refuses fractions such as 1.5.
        if (!a[i].isDouble() || d < 0 || d > kMaxSide || d != int(d))
            return std::nullopt;
        v[i] = int(d);
    }
    // In a 100 by 50 image, the box 90, 40, 30, 30 is cut to 90, 40, 10, 10. One that starts at x
    // = 100, or has no width, comes out empty and is refused.
    const QRect box = QRect(v[0], v[1], v[2], v[3]) & image;
    if (box.isEmpty())
        return std::nullopt;
    return box;
}

Error bad(const char* why) { return Error{std::string("The recognised text could not be read: ") + why}; }
} // namespace

QString TextDocument::plainText() const
{
    QString text;
    const Word* last = nullptr;
    QRect lineStart;
    for (const Word& word : words) {
        if (last) {
            // y grows downwards. After a box with top 10 and height 20, whose centre is at 19, a
            // word with top 15 stays on the line and one with top 20 starts a new one.
            const bool below = word.box.top() > last->box.center().y();
            // Measured against the first word of the line, not the last, so words that overlap a
            // little stay together. It catches a next line whose top lies too high for the test
            // above.
            const bool back = word.box.left() < lineStart.left();
            if (below || back) {
                text += QLatin1Char('\n');
                lineStart = word.box;
            }
            else {
                text += QLatin1Char(' ');
            }
        }
        else {
            lineStart = word.box;
        }
        text += word.text;
        last = &word;
    }
    return text;
}

QByteArray TextDocument::toJson() const
{
    QJsonArray wordArray;
    for (const Word& w : words)
        wordArray.append(QJsonObject{{"text", w.text}, {"box", boxArray(w.box)}, {"conf", w.confidence}});
    QJsonArray codeArray;
    for (const Code& c : codes)
        codeArray.append(QJsonObject{{"text", c.text}, {"format", c.format}, {"box", boxArray(c.box)}});
    const QJsonObject root{{"version", version},
                           {"width", width},
                           {"height", height},
                           {"languages", QJsonArray::fromStringList(languages)},
                           {"words", wordArray},
                           {"codes", codeArray}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

Result<TextDocument> TextDocument::fromJson(const QByteArray& json)
{
    QJsonParseError parseError;
    const QJsonDocument parsed = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !parsed.isObject())
        return bad("it is not a JSON object.");
    const QJsonObject root = parsed.object();
    // toInt(-1) gives -1 for a missing, non-numeric or fractional value, so none of these can pass
    // as version 1.
    if (root.value("version").toInt(-1) != version || !root.value("version").isDouble())
        return bad("its version is unknown.");
    TextDocument doc;
    doc.width = root.value("width").toInt(-1);
    doc.height = root.value("height").toInt(-1);
    // A missing or fractional side arrives as -1 and is refused here; 65,536 itself is still
    // accepted.
    if (doc.width <= 0 || doc.height <= 0 || doc.width > kMaxSide || doc.height > kMaxSide)
        return bad("its size is out of range.");
    const QRect image(0, 0, doc.width, doc.height);
    // A missing list reads as an empty array, so a document without languages, words or codes is
    // valid.
    for (const QJsonValue& language : root.value("languages").toArray()) {
        const QString code = language.toString();
        if (code.isEmpty() || code.size() > 32)
            return bad("a language is malformed.");
        doc.languages << code;
    }
    for (const QJsonValue& value : root.value("words").toArray()) {
        const QJsonObject o = value.toObject();
        const QString text = o.value("text").toString();
        const auto box = boxFrom(o.value("box"), image);
        const int conf = o.value("conf").toInt(-1);
        // Confidence may be 0 or 100; the default of -1 marks a missing or fractional number and
        // fails.
        if (text.isEmpty() || text.size() > kMaxTextChars || !box || conf < 0 || conf > 100)
            return bad("a word is malformed.");
        doc.words.push_back(Word{text, *box, conf});
    }
    for (const QJsonValue& value : root.value("codes").toArray()) {
        const QJsonObject o = value.toObject();
        const QString text = o.value("text").toString();
        const QString format = o.value("format").toString();
        const auto box = boxFrom(o.value("box"), image);
        // Unlike a word, a code may have empty text, but it needs a format and a box inside the
        // image.
        if (text.size() > kMaxTextChars || format.isEmpty() || format.size() > 32 || !box)
            return bad("a code is malformed.");
        doc.codes.push_back(Code{text, format, *box});
    }
    return doc;
}

Status TextDocument::write(const QString& path) const { return AtomicFile::write(toJson(), path); }

Result<TextDocument> TextDocument::read(const QString& path)
{
    SmallFile::Read read = SmallFile::read(path, kMaxFileBytes);
    if (const QByteArray* bytes = std::get_if<QByteArray>(&read))
        return fromJson(*bytes);
    // The result holds either the bytes or a failure, so the failure is certain to be there once
    // the bytes are not.
    const SmallFile::Failure& failure = std::get<SmallFile::Failure>(read);
    if (failure.problem == SmallFile::Problem::tooLarge)
        return bad("the file is too large.");
    if (failure.problem == SmallFile::Problem::notRegular)
        return bad("it is not a regular file.");
    // Any other problem SmallFile reports also ends in this message, not just an absent file.
    return Error{"The recognised text is not there."};
}

} // namespace quorvel
