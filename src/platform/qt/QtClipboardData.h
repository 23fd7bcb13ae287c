#pragma once

#include <QFile>
#include <QMimeData>

#include <map>
#include <memory>

namespace quorvel {

// What this program puts on the clipboard. A representation can move from
// memory to a file holding the same bytes; requests for it then read the
// file, through a descriptor opened at the move, so that removing or
// replacing the file under its name changes nothing.
class QtClipboardData : public QMimeData {
public:
    // Serves the format whose data are these very bytes from the file; false
    // when no format holds them or the file holds another number of bytes.
    bool moveToFile(const QByteArray& bytes, const QString& path);

    QStringList formats() const override;

protected:
    QVariant retrieveData(const QString& format, QMetaType type) const override;

private:
    struct Source {
        std::unique_ptr<QFile> file;
        qint64 size = 0;
    };
    std::map<QString, Source> files_;
};

} // namespace quorvel
