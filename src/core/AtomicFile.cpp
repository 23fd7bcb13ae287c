#include "AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace quorvel::AtomicFile {

namespace {
constexpr int kSuffixLength = 6; // the pattern's XXXXXX
constexpr std::size_t kWritePiece = std::size_t(1) << 20;

// Made as any new file is, 0666 less the umask, which the kernel applies:
// reading the umask means setting it for a moment, and files other threads
// create in that moment would get the wrong mode.
int createTemporary(QByteArray& path)
{
    static constexpr char kCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const qsizetype start = path.size() - kSuffixLength;
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (qsizetype i = start; i < path.size(); ++i)
            path[i] = kCharacters[QRandomGenerator::global()->bounded(int(sizeof kCharacters) - 1)];
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

Error failure(const QString& name, int error)
{
    return Error{QStringLiteral("The file \u201c%1\u201d could not be saved: %2.")
                     .arg(name, QString::fromLocal8Bit(std::strerror(error)))
                     .toStdString()};
}
} // namespace

QString temporaryPattern(const QString& targetName)
{
    return QLatin1Char('.') + targetName + QStringLiteral(".XXXXXX");
}

bool isTemporaryName(const QString& fileName)
{
    // ".<name>.XXXXXX" with a name of at least one character.
    if (fileName.size() < 1 + 1 + 1 + kSuffixLength || !fileName.startsWith(QLatin1Char('.')))
        return false;
    const qsizetype dot = fileName.size() - kSuffixLength - 1;
    if (fileName[dot] != QLatin1Char('.'))
        return false;
    for (qsizetype i = dot + 1; i < fileName.size(); ++i)
        if (!fileName[i].isLetterOrNumber() || fileName[i].unicode() > 127)
            return false;
    return true;
}

Status write(const QByteArray& bytes, const QString& path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    QByteArray temporary = folder + '/' + QFile::encodeName(temporaryPattern(name));
    const int fd = createTemporary(temporary);
    if (fd < 0)
        return failure(name, errno);
    auto abandon = [&](int error) {
        ::close(fd);
        ::unlink(temporary.constData());
        return failure(name, error);
    };
    // A short write is continued with the rest; only an error ends it. Each
    // piece is sent on to the disk while the next is written, so the flush
    // below has less left to wait for (a few milliseconds of a 4K capture's).
    const char* p = bytes.constData();
    std::size_t left = std::size_t(bytes.size());
    off_t flushedTo = 0;
    while (left > 0) {
        const ssize_t n = ::write(fd, p, std::min(left, kWritePiece));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return abandon(errno);
        if (n == 0)
            return abandon(ENOSPC);
        p += n;
        left -= std::size_t(n);
        const off_t written = off_t(std::size_t(bytes.size()) - left);
        if (written - flushedTo >= off_t(kWritePiece) || left == 0) {
            // Only a head start: where it is not supported, fsync does it all.
            ::sync_file_range(fd, flushedTo, written - flushedTo, SYNC_FILE_RANGE_WRITE);
            flushedTo = written;
        }
    }
    if (::fsync(fd) != 0)
        return abandon(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return failure(name, error);
    }
    if (::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return failure(name, error);
    }
    // The rename lives in the folder: without this a power cut can undo it.
    // The file is in place by now, so a folder that cannot be flushed (some
    // file systems refuse) does not turn the write into a failure.
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return success();
}

} // namespace quorvel::AtomicFile
