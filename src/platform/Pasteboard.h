#pragma once

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

namespace quorvel {

// One clipboard item: its representations by type.
struct PasteboardItem {
    std::vector<std::pair<QString, QByteArray>> representations;
};

namespace PasteboardType {
inline const QString png = QStringLiteral("image/png");
inline const QString text = QStringLiteral("text/plain"); // UTF-8
}

class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    // Replaces the clipboard's contents with these items.
    virtual void clearAndWrite(const std::vector<PasteboardItem>& items) = 0;
    // Whether the clipboard still holds what this program wrote there, with
    // exactly these bytes under this type; false once another program took it.
    virtual bool holds(const QString& type, const QByteArray& bytes) const = 0;
    virtual void clear() = 0;
    // While the clipboard still holds these very bytes (the ones this program
    // wrote, not an equal copy), answers requests for them from the file, which
    // holds the same bytes, so that a resident program need not keep them in
    // memory. False, and nothing changes, when the clipboard moved on or the
    // file does not hold as many bytes.
    virtual bool serveFromFile(const QByteArray& bytes, const QString& path) = 0;
};

} // namespace quorvel
