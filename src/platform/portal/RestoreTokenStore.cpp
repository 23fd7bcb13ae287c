/*
 * Keeps one short token in a private file and hands it back only if both file and text pass strict
 * checks. save() writes a temporary file beside the target and renames it into place; load()
 * checks the opened file and removes what it rejects. Both use plausible(), so what one writes the
 * other accepts.
 */
#include "RestoreTokenStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

namespace {
constexpr qsizetype kMaxToken = 256;

// A relative XDG_STATE_HOME is ignored like an unset one: "state" still leads to ~/.local/state.
QString stateHome()
{
    const QString env = QString::fromLocal8Bit(qgetenv("XDG_STATE_HOME"));
    return (!env.isEmpty() && QDir::isAbsolutePath(env)) ? env : QDir::homePath() + QStringLiteral("/.local/state");
}

Error failure(const char* what, int error)
{
    return Error{std::string("The screen-cast permission could not be kept: ") + what + ": " + std::strerror(error) +
                 "."};
}

// The folder is made for the user alone; one that exists is left as it is.
bool makeFolder(const QString& folder)
{
    // ENOENT means a parent is missing, so the call climbs until a folder can be made, then makes
    // the rest on the way back. It stops where a path is its own parent, as the root is.
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) == 0 || errno == EEXIST)
        return QFileInfo(folder).isDir();
    if (errno != ENOENT)
        return false;
    const QString parent = QFileInfo(folder).path();
    return parent != folder && makeFolder(parent) && (::mkdir(path.constData(), 0700) == 0 || errno == EEXIST);
}
} // namespace

QString RestoreTokenStore::defaultPath()
{
    return stateHome() + QStringLiteral("/quorvel/screencast-restore-token");
}

bool RestoreTokenStore::plausible(const QString& token)
{
    if (token.isEmpty() || token.size() > kMaxToken)
        return false;
    // isLetterOrNumber() also accepts letters outside ASCII, hence the limit of 127, which also
    // lets the token survive the Latin-1 conversions in save() and load().
    for (const QChar c : token)
        if (c.unicode() > 127 || !(c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_')))
            return false;
    return true;
}

std::optional<QString> RestoreTokenStore::load() const
{
    const QByteArray path = QFile::encodeName(path_);
    // O_NONBLOCK keeps the open from hanging if a named pipe stands at this path.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ELOOP) // a link where our file should be: not ours to follow
            clear();
        return std::nullopt;
    }
    struct stat st {};
    char buffer[kMaxToken + 2];
    ssize_t got = -1;
    // The checks use the descriptor, so they concern the very file that is read. Mode 0600 passes,
    // while 0640 leaves 040 under the mask and fails. The extra byte in the size is the newline
    // save() adds, which trimmed() drops.
    const bool trusted = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() &&
                         (st.st_mode & 077) == 0 && st.st_size <= kMaxToken + 1;
    if (trusted)
        got = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    QString token = got > 0 ? QString::fromLatin1(buffer, got).trimmed() : QString();
    if (!trusted || !plausible(token)) {
        clear();
        return std::nullopt;
    }
    return token;
}

Status RestoreTokenStore::save(const QString& token) const
{
    if (!plausible(token))
        return Error{"The desktop handed a screen-cast permission that does not look like one."};
    const QFileInfo target(path_);
    if (!makeFolder(target.path()))
        return failure("its folder could not be made", errno);
    // It lies in the target's own folder so that the rename stays within one file system and
    // replaces the old token in one step. mkostemp() writes the real name over the X's in this
    // array.
    QByteArray temporary = QFile::encodeName(target.path() + QStringLiteral("/.") + target.fileName()) + ".XXXXXX";
    // mkstemp makes the file 0600 whatever the umask; it is written only then.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return failure("no file could be made", errno);
    const QByteArray bytes = token.toLatin1() + '\n';
    const bool written = ::write(fd, bytes.constData(), std::size_t(bytes.size())) == bytes.size() && ::fsync(fd) == 0;
    // Kept before close(), which may change errno.
    const int error = errno;
    ::close(fd);
    if (!written || ::rename(temporary.constData(), QFile::encodeName(path_).constData()) != 0) {
        const int why = written ? errno : error;
        ::unlink(temporary.constData());
        return failure("the file could not be written", why);
    }
    // Syncing the folder makes the rename itself last through a crash. Failure here is ignored, as
    // the new token is already in place.
    if (const int dir = ::open(QFile::encodeName(target.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return success();
}

void RestoreTokenStore::clear() const
{
    ::unlink(QFile::encodeName(path_).constData());
}

} // namespace quorvel
