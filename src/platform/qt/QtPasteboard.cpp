#include "QtPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace quorvel {

QString QtPasteboard::typeFor(const QString& type, std::size_t index)
{
    if (index == 0)
        return type;
    if (type == PasteboardType::png)
        return QStringLiteral("image/x-quorvel-png-%1").arg(index + 1);
    return type + QStringLiteral(";item=%1").arg(index + 1);
}

void QtPasteboard::clearAndWrite(const std::vector<PasteboardItem>& items)
{
    auto* mime = new QMimeData;
    for (std::size_t i = 0; i < items.size(); ++i)
        for (const auto& [type, bytes] : items[i].representations)
            mime->setData(typeFor(type, i), bytes);
    QGuiApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
}

} // namespace quorvel
