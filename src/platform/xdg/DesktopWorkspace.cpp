#include "DesktopWorkspace.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QVariantMap>

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <utility>

namespace quorvel {

// xdg-open is the desktop's opener (Qt's services call it too); run directly,
// its absence and its failures are known here and can be told to the user.
const DesktopWorkspace::Tool DesktopWorkspace::opener_{
    "xdg-open",
    "No program is set to open folders or images. Install xdg-utils with a file manager and an image viewer, "
    "or choose the default programs in the desktop's settings.",
    "No program is set to open folders or images. Install a file manager and an image viewer, "
    "or choose the default programs in the desktop's settings.",
    "The default program could not open it (xdg-open ended with status %1)."};
const DesktopWorkspace::Tool DesktopWorkspace::mailer_{
    "xdg-email",
    "No e-mail program is set. Install xdg-utils with an e-mail program, "
    "or choose the default programs in the desktop's settings.",
    "No e-mail program is set. Install an e-mail program, or choose the default programs in the desktop's settings.",
    "The e-mail program could not start the message (xdg-email ended with status %1)."};

namespace {
// The exit status by which the xdg tools say they found no program to use.
constexpr int kNoProgramStatus = 3;
constexpr int kCallTimeoutMs = 3000;
} // namespace

void DesktopWorkspace::run(const Tool& tool, const QStringList& arguments, Outcome outcome)
{
    const QString name = QString::fromLatin1(tool.name);
    const QString program = QStandardPaths::findExecutable(name);
    if (program.isEmpty()) {
        outcome(Error{tool.missing});
        return;
    }
    auto* process = new QProcess(&running_);
    process->setProgram(program);
    process->setArguments(arguments);
    // Nothing reads its output; a pipe left full would stall what it started.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    auto report = std::make_shared<Outcome>(std::move(outcome));
    QObject::connect(process, &QProcess::errorOccurred, &reports_, [process, report, name](QProcess::ProcessError e) {
        // Any other error is followed by `finished`, which reports it.
        if (e != QProcess::FailedToStart)
            return;
        process->deleteLater();
        (*report)(Error{(name + QStringLiteral(" could not be started: ") + process->errorString() + u'.')
                            .toStdString()});
    });
    QObject::connect(process, &QProcess::finished, &reports_,
                     [process, report, tool, name](int code, QProcess::ExitStatus status) {
                         process->deleteLater();
                         if (status == QProcess::NormalExit && code == 0)
                             (*report)(success());
                         else if (status == QProcess::NormalExit && code == kNoProgramStatus)
                             (*report)(Error{tool.noProgram});
                         else if (status == QProcess::NormalExit)
                             (*report)(Error{QString::fromLatin1(tool.failed).arg(code).toStdString()});
                         else
                             (*report)(Error{(name + QStringLiteral(" stopped before it had finished.")).toStdString()});
                     });
    process->start();
}

void DesktopWorkspace::call(const QDBusMessage& message, std::function<void(bool)> answered)
{
    const QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(message, kCallTimeoutMs);
    // Without a bus the call has failed already, and a watcher would never hear of it.
    if (pending.isFinished()) {
        answered(!pending.isError());
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(pending, &running_);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &reports_,
                     [answered = std::move(answered)](QDBusPendingCallWatcher* w) {
                         w->deleteLater();
                         answered(!w->isError());
                     });
}

void DesktopWorkspace::openFile(const QString& path, Outcome outcome)
{
    // An absolute path starts with '/', so the tool never reads it as an option.
    run(opener_, {QFileInfo(path).absoluteFilePath()}, std::move(outcome));
}

void DesktopWorkspace::openUrl(const QString& url, Outcome outcome)
{
    const QUrl u(url, QUrl::StrictMode);
    // Settings pages of other systems have no handler here; only ordinary schemes are passed on.
    if (!u.isValid() || (u.scheme() != QLatin1String("file") && u.scheme() != QLatin1String("https"))) {
        outcome(Error{"This desktop has no program for the address " + url.toStdString() + "."});
        return;
    }
    run(opener_, {u.toString(QUrl::FullyEncoded)}, std::move(outcome));
}

void DesktopWorkspace::revealInFileViewer(const QString& path, Outcome outcome)
{
    // ShowFolders opens a folder itself; ShowItems opens the parent with the file selected.
    const QFileInfo info(path);
    if (!info.isDir()) {
        revealItemsInFileViewer({path}, std::move(outcome));
        return;
    }
    showInFileManager(QStringLiteral("ShowFolders"), {path}, info.absoluteFilePath(), std::move(outcome));
}

void DesktopWorkspace::revealItemsInFileViewer(const QStringList& paths, Outcome outcome)
{
    if (paths.isEmpty()) {
        outcome(Error{"There is nothing to show."});
        return;
    }
    showInFileManager(QStringLiteral("ShowItems"), paths, QFileInfo(paths.front()).absolutePath(),
                      std::move(outcome));
}

void DesktopWorkspace::showInFileManager(const QString& method, const QStringList& paths, const QString& fallback,
                                         Outcome outcome)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), method);
    QStringList uris;
    for (const QString& path : paths)
        uris << QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString();
    message << uris << QString();
    call(message, [this, shown = fallback, outcome = std::move(outcome)](bool answered) mutable {
        if (answered)
            outcome(success());
        else // no file manager speaks the interface: open the folder through the default program
            openFile(shown, std::move(outcome));
    });
}

bool DesktopWorkspace::canEmail() const
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(mailer_.name)).isEmpty();
}

void DesktopWorkspace::emailFile(const QString& path, Outcome outcome)
{
    run(mailer_, {QStringLiteral("--attach"), QFileInfo(path).absoluteFilePath()}, std::move(outcome));
}

void DesktopWorkspace::openWith(const QString& path, Outcome outcome)
{
    // OpenFile takes the file itself, so it works for any path we can read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        revealInFileViewer(path, std::move(outcome));
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.OpenURI"), QStringLiteral("OpenFile"));
    // Only a portal already running: one started for this call may not be the desktop's.
    message.setAutoStartService(false);
    QVariantMap options;
    options.insert(QStringLiteral("ask"), true);
    message << QString() << QVariant::fromValue(QDBusUnixFileDescriptor(fd)) << options;
    ::close(fd); // the descriptor object holds its own duplicate
    call(message, [this, path, outcome = std::move(outcome)](bool answered) mutable {
        if (answered)
            outcome(success()); // the portal's chooser now speaks for itself
        else
            revealInFileViewer(path, std::move(outcome));
    });
}

} // namespace quorvel
