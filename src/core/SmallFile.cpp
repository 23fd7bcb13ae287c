/*
 * Opens first and then checks the open descriptor instead of the path, so type, size and bytes all
 * come from the same file.
 */
#include "SmallFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

SmallFile::Read SmallFile::read(const QString& path, qint64 maxBytes)
{
    // Not following links, and not waiting on a pipe put where the file should be.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    // O_NOFOLLOW makes a link at the path's end fail with ELOOP, so it counts as not regular.
    if (fd < 0)
        return Failure{errno == ENOENT ? Problem::missing : errno == ELOOP ? Problem::notRegular : Problem::unreadable,
                       QString::fromLocal8Bit(std::strerror(errno))};
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Failure{Problem::notRegular, {}};
    }
    if (st.st_size > maxBytes) {
        ::close(fd);
        return Failure{Problem::tooLarge, {}};
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return Failure{Problem::unreadable, file.errorString()};
    }
    // One byte over the limit is asked for, so a file that grew after fstat is refused instead of
    // cut: with a limit of 10, reading 11 bytes means too large.
    QByteArray bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return Failure{Problem::unreadable, file.errorString()};
    if (bytes.size() > maxBytes)
        return Failure{Problem::tooLarge, {}};
    return bytes;
}

} // namespace quorvel
