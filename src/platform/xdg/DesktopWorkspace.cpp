#include "DesktopWorkspace.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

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

} // namespace quorvel
