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
    const QJsonObject o{{QStringLiteral("version"), kVersion},
                        {QStringLiteral("path"), absolute},
                        {QStringLiteral("device"), QString::number(dev)},
                        {QStringLiteral("inode"), QString::number(ino)}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<ResolvedBookmark> FileBookmarks::resolve(const QByteArray& bookmark)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bookmark, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    if (o.value(QLatin1String("version")).toInt() != kVersion)
        return std::nullopt;
    const QString path = o.value(QLatin1String("path")).toString();
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return std::nullopt;
    ResolvedBookmark resolved{path, false};
    quint64 dev = 0, ino = 0;
    if (identity(path, &dev, &ino))
        resolved.isStale = QString::number(dev) != o.value(QLatin1String("device")).toString() ||
                           QString::number(ino) != o.value(QLatin1String("inode")).toString();
    return resolved;
}

bool FileBookmarks::startAccessing(const QString& path)
{
    return ::access(QFile::encodeName(path).constData(), R_OK | W_OK | X_OK) == 0;
}

} // namespace quorvel
