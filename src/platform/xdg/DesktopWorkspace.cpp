#include "DesktopWorkspace.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QVariantMap>

#include <fcntl.h>
#include <unistd.h>

namespace quorvel {

Status DesktopWorkspace::openFile(const QString& path)
{
    // xdg-open is the desktop's opener (Qt's services call it too); asked
    // directly, its absence is known here and can be told to the user.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!opener.isEmpty() && QProcess::startDetached(opener, {QFileInfo(path).absoluteFilePath()}))
        return success();
    return Error{"No program is set to open folders or images. Install xdg-utils with a file manager "
                 "and an image viewer, or choose the default programs in the desktop's settings."};
}

void DesktopWorkspace::openUrl(const QString& url)
{
    const QUrl u(url, QUrl::StrictMode);
    // Settings pages of other systems have no handler here; only ordinary schemes are passed on.
    if (u.isValid() && (u.scheme() == QLatin1String("file") || u.scheme() == QLatin1String("https")))
        QDesktopServices::openUrl(u);
}

Status DesktopWorkspace::revealInFileViewer(const QString& path)
{
    // ShowFolders opens a folder itself; ShowItems opens the parent with the file selected.
    const QFileInfo info(path);
    const bool folder = info.isDir();
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"),
        folder ? QStringLiteral("ShowFolders") : QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString()} << QString();
    const QDBusMessage answer = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (answer.type() == QDBusMessage::ReplyMessage)
        return success();
    // No file manager speaks the interface: open the folder through the default program.
    return openFile(folder ? info.absoluteFilePath() : info.absolutePath());
}

bool DesktopWorkspace::canEmail() const
{
    return !QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty();
}

void DesktopWorkspace::emailFile(const QString& path)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (!tool.isEmpty())
        QProcess::startDetached(tool, {QStringLiteral("--attach"), path});
}

void DesktopWorkspace::openWith(const QString& path)
{
    const QString portal = QStringLiteral("org.freedesktop.portal.Desktop");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(portal)) {
        // OpenFile takes the file itself, so it works for any path we can read.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            QDBusMessage call = QDBusMessage::createMethodCall(portal, QStringLiteral("/org/freedesktop/portal/desktop"),
                                                               QStringLiteral("org.freedesktop.portal.OpenURI"),
                                                               QStringLiteral("OpenFile"));
            QVariantMap options;
            options.insert(QStringLiteral("ask"), true);
            call << QString() << QVariant::fromValue(QDBusUnixFileDescriptor(fd)) << options;
            ::close(fd); // the descriptor object holds its own duplicate
            const QDBusMessage answer = bus.call(call, QDBus::Block, 3000);
            if (answer.type() == QDBusMessage::ReplyMessage)
                return;
        }
    }
    revealInFileViewer(path);
}

} // namespace quorvel
