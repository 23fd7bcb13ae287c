/*
 * Flattens a list of items into one clipboard data object and keeps a weak pointer to it. That
 * pointer lets serveFromFile act only while the clipboard still holds the object written last.
 */
#include "QtPasteboard.h"

#include "QtClipboardData.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace quorvel {

// For index 1, the second item, PNG becomes "image/x-quorvel-png-2", and a type such as
// "text/plain" becomes "text/plain;item=2". Without the suffix, setData would replace the first
// item's bytes.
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
    auto* mime = new QtClipboardData;
    for (std::size_t i = 0; i < items.size(); ++i)
        for (const auto& [type, bytes] : items[i].representations)
            mime->setData(typeFor(type, i), bytes);
    // The clipboard owns the object from here on.
    QGuiApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
    written_ = mime;
}

bool QtPasteboard::holds(const QString& type, const QByteArray& bytes) const
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // While we own the selection, Qt answers from our own data without asking the server.
    if (!clipboard->ownsClipboard())
        return false;
    const QMimeData* mime = clipboard->mimeData(QClipboard::Clipboard);
    return mime && mime->hasFormat(type) && mime->data(type) == bytes;
}

void QtPasteboard::clear()
{
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
}

bool QtPasteboard::serveFromFile(const QByteArray& bytes, const QString& path)
{
    if (!written_ || QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard) != written_)
        return false;
    return written_->moveToFile(bytes, path);
}

} // namespace quorvel
