#pragma once

#include "platform/Pasteboard.h"

#include <QPointer>

namespace quorvel {

class QtClipboardData;

// X11's CLIPBOARD holds one item: the first image is offered as "image/png",
// each further one as "image/x-quorvel-png-N" (N = 2, 3, …).
class QtPasteboard : public Pasteboard {
public:
    void clearAndWrite(const std::vector<PasteboardItem>& items) override;
    bool holds(const QString& type, const QByteArray& bytes) const override;
    void clear() override;
    bool serveFromFile(const QByteArray& bytes, const QString& path) override;
    static QString typeFor(const QString& type, std::size_t itemIndex);

private:
    QPointer<QtClipboardData> written_; // the clipboard deletes it when another program takes over
};

} // namespace quorvel
