#include "AtomicFile.h"

#include <QSaveFile>

namespace quorvel::AtomicFile {

Status write(const QByteArray& bytes, const QString& path)
{
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return Error{file.errorString().toStdString()};
    if (file.write(bytes) != bytes.size()) {
        const std::string why = file.errorString().toStdString();
        file.cancelWriting();
        return Error{why};
    }
    if (!file.commit())
        return Error{file.errorString().toStdString()};
    return success();
}

} // namespace quorvel::AtomicFile
