/*
 * Turns a folder's path into bytes that can be stored, and later tells whether they still describe
 * what is on disk. create() looks up the path's identity and writes both as JSON; resolve() reads
 * the bytes back through parse() and looks the identity up again to compare. The functions share
 * no state, so a bookmark made in one run can be resolved in another.
 */
#include "FileBookmarks.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

namespace {
constexpr int kVersion = 1;

bool identity(const QString& path, quint64* dev, quint64* ino)
{
    struct stat st{};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    *dev = quint64(st.st_dev);
    *ino = quint64(st.st_ino);
    return true;
}
} // namespace

std::optional<QByteArray> FileBookmarks::create(const QString& path)
{
    const QString absolute = QDir(path).absolutePath();
    quint64 dev = 0, ino = 0;
    if (!identity(absolute, &dev, &ino))
        return std::nullopt;
    // Device and inode are kept as decimal text because a JSON number read as a double is exact
    // only up to 2^53: 9007199254740993 could come back as 9007199254740992.
    const QJsonObject o{{QStringLiteral("version"), kVersion},
                        {QStringLiteral("path"), absolute},
                        {QStringLiteral("device"), QString::number(dev)},
                        {QStringLiteral("inode"), QString::number(ino)}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<FileBookmarks::Record> FileBookmarks::parse(const QByteArray& bookmark)
{
    // Stored bytes come from the preferences file, which anyone may have edited.
    if (bookmark.size() > kMaxBytes)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bookmark, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    if (o.value(QLatin1String("version")).toInt() != kVersion)
        return std::nullopt;
    Record record{o.value(QLatin1String("path")).toString(), o.value(QLatin1String("device")).toString(),
                  o.value(QLatin1String("inode")).toString()};
    // A missing key or a value that is no string reads as empty; an embedded NUL would cut the
    // path short in the C string given to stat().
    if (record.path.isEmpty() || !QDir::isAbsolutePath(record.path) || record.path.contains(QChar(0)))
        return std::nullopt;
    return record;
}

std::optional<ResolvedBookmark> FileBookmarks::resolve(const QByteArray& bookmark)
{
    const auto record = parse(bookmark);
    if (!record)
        return std::nullopt;
    ResolvedBookmark resolved{record->path, false};
    quint64 dev = 0, ino = 0;
    // A path that cannot be looked up leaves isStale false and is still returned; a record lacking
    // device or inode compares unequal and counts as stale.
    if (identity(record->path, &dev, &ino))
        resolved.isStale = QString::number(dev) != record->device || QString::number(ino) != record->inode;
    return resolved;
}

bool FileBookmarks::startAccessing(const QString& path)
{
    // A folder that can be entered is accessible; whether a file can be
    // written there is told by the write itself, with its reason.
    struct stat st{};
    const QByteArray p = QFile::encodeName(path);
    return ::stat(p.constData(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(p.constData(), X_OK) == 0;
}

} // namespace quorvel
