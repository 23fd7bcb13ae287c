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

void DesktopWorkspace::openFile(const QString& path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void DesktopWorkspace::openUrl(const QString& url)
{
    const QUrl u(url, QUrl::StrictMode);
    // Settings pages of other systems have no handler here; only ordinary schemes are passed on.
    if (u.isValid() && (u.scheme() == QLatin1String("file") || u.scheme() == QLatin1String("https")))
        QDesktopServices::openUrl(u);
}

void DesktopWorkspace::revealInFileViewer(const QString& path)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    const QDBusMessage answer = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (answer.type() == QDBusMessage::ReplyMessage)
        return;
    // No file manager speaks the interface: open the containing folder instead.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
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
