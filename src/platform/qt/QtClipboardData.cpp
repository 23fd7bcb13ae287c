#include "QtClipboardData.h"

#include <QDebug>

namespace quorvel {

bool QtClipboardData::moveToFile(const QByteArray& bytes, const QString& path)
{
    for (const QString& format : QMimeData::formats()) {
        const QByteArray held = QMimeData::data(format);
        if (held.constData() != bytes.constData() || held.size() != bytes.size())
            continue;
        auto file = std::make_unique<QFile>(path);
        if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered) || file->size() != bytes.size())
            return false;
        files_[format] = Source{std::move(file), bytes.size()};
        removeFormat(format); // drops this object's reference to the bytes
        return true;
    }
    return false;
}

QStringList QtClipboardData::formats() const
{
    QStringList list = QMimeData::formats();
    for (const auto& [format, file] : files_)
        list << format;
    return list;
}

QVariant QtClipboardData::retrieveData(const QString& format, QMetaType type) const
{
    const auto it = files_.find(format);
    if (it == files_.end())
        return QMimeData::retrieveData(format, type);
    QFile& file = *it->second.file;
    const qint64 size = it->second.size;
    // Only the program's own files come here, written once and replaced by
    // renaming; one whose size changed in place is refused, not passed on cut.
    QByteArray bytes;
    if (file.size() == size && file.seek(0))
        bytes = file.read(size);
    if (bytes.size() != size) {
        qWarning("The clipboard's bytes could not be read back from %s", qPrintable(file.fileName()));
        return {};
    }
    return bytes;
}

} // namespace quorvel
