/*
 * Resolves where the program keeps its data and configuration, finds the desktop and temporary
 * folders, and tells whether a path lies in a trash folder. The data folder and the home trash
 * both hang off dataHome(), so one environment variable moves the two together. Nothing is cached:
 * each call reads the environment and the disk again.
 */
#include "XdgStandardPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace quorvel {

namespace {
QString dataHome()
{
    const QByteArray env = qgetenv("XDG_DATA_HOME");
    // An empty or relative value counts as unset, the same rule configHome() applies.
    if (!env.isEmpty() && QDir::isAbsolutePath(QString::fromLocal8Bit(env)))
        return QString::fromLocal8Bit(env);
    return QDir::homePath() + QStringLiteral("/.local/share");
}

// The added slash keeps siblings apart: "/a/Trash2" starts with "/a/Trash" but is not under it.
bool isUnder(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}
} // namespace

QString XdgStandardPaths::configHome()
{
    const QString env = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    return (!env.isEmpty() && QDir::isAbsolutePath(env)) ? env : QDir::homePath() + QStringLiteral("/.config");
}

QString XdgStandardPaths::homeTrash()
{
    return dataHome() + QStringLiteral("/Trash");
}

std::optional<QString> XdgStandardPaths::applicationSupport()
{
    const QString dir = dataHome() + QStringLiteral("/quorvel");
    QFileInfo info(dir);
    if (info.exists() && !info.isDir())
        return std::nullopt;
    // mkpath also succeeds when the folder is already there, so later calls just return it.
    if (!QDir().mkpath(dir))
        return std::nullopt;
    return dir;
}

std::optional<QString> XdgStandardPaths::desktop()
{
    const QString d = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (d.isEmpty() || !QFileInfo(d).isDir())
        return std::nullopt;
    return d;
}

QString XdgStandardPaths::temporary()
{
    return QDir::tempPath();
}

bool XdgStandardPaths::isInTrash(const QString& path)
{
    // Links are resolved first, so a link into the trash counts as in it. A path that no longer
    // exists has no canonical form and is only tidied as text.
    QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty())
        canonical = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString home = QFileInfo(homeTrash()).canonicalFilePath();
    if (!home.isEmpty() && isUnder(canonical, home))
        return true;
    // Per-volume trash folders: $topdir/.Trash-$uid and $topdir/.Trash/$uid.
    const QString uid = QString::number(::getuid());
    const QStringList parts = canonical.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (parts[i] == QStringLiteral(".Trash-") + uid)
            return true;
        // The bound on i + 1 covers a path that ends in ".Trash" itself.
        if (parts[i] == QLatin1String(".Trash") && i + 1 < parts.size() && parts[i + 1] == uid)
            return true;
    }
    return false;
}

bool XdgStandardPaths::exists(const QString& path, bool* isDirectory)
{
    const QFileInfo info(path);
    if (isDirectory)
        *isDirectory = info.isDir();
    return info.exists();
}

} // namespace quorvel
