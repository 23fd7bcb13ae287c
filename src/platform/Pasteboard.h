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
}

class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    // Replaces the clipboard's contents with these items.
    virtual void clearAndWrite(const std::vector<PasteboardItem>& items) = 0;
};

} // namespace quorvel
