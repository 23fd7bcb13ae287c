#include "LocalInstanceChannel.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTimer>

#include <memory>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

namespace {
// A folder that exists, is ours and only ours.
bool privateFolder(const QString& dir)
{
    const QByteArray path = QFile::encodeName(dir);
    ::mkdir(path.constData(), 0700);
    struct stat st{};
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0)
        return false;
    return true;
}

bool peerIsUs(qintptr descriptor)
{
    struct ucred cred{};
    socklen_t len = sizeof cred;
    return ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}
} // namespace

std::optional<QString> LocalInstanceChannel::defaultSocketPath()
{
    QString base = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    QString dir;
    if (!base.isEmpty() && QDir::isAbsolutePath(base) && QFileInfo(base).isDir())
        dir = base + QStringLiteral("/quorvel");
    else
        dir = QStringLiteral("/tmp/quorvel-%1").arg(::getuid());
    if (!privateFolder(dir))
        return std::nullopt;
    return dir + QStringLiteral("/control");
}

LocalInstanceChannel::LocalInstanceChannel(QString socketPath, int maxMessageBytes)
    : path_(std::move(socketPath)), maxMessageBytes_(maxMessageBytes)
{
}

LocalInstanceChannel::~LocalInstanceChannel() = default;

bool LocalInstanceChannel::lockStartup()
{
    lock_ = std::make_unique<QLockFile>(path_ + QStringLiteral(".lock"));
    lock_->setStaleLockTime(10000);
    return lock_->tryLock(5000);
}

void LocalInstanceChannel::unlockStartup()
{
    if (lock_)
        lock_->unlock();
}

bool LocalInstanceChannel::send(const QByteArray& message, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(path_);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(message);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    QByteArray answer;
    while (!answer.contains('\n') && socket.waitForReadyRead(timeoutMs))
        answer += socket.readAll();
    return answer.startsWith("ok\n");
}

bool LocalInstanceChannel::listen(std::function<bool(const QByteArray&)> onMessage)
{
    onMessage_ = std::move(onMessage);
    // Whatever stands at the path answered no one (send() failed), so it is stale.
    QLocalServer::removeServer(path_);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(path_))
        return false;
    QObject::connect(&server_, &QLocalServer::newConnection, &server_, [this] { serve(); });
    return true;
}

void LocalInstanceChannel::serve()
{
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsUs(socket->socketDescriptor())) {
            socket->abort();
            continue;
        }
        // A client that says nothing useful within two seconds is dropped.
        QTimer::singleShot(2000, socket, [socket] { socket->abort(); });
        auto buffer = std::make_shared<QByteArray>();
        auto answered = std::make_shared<bool>(false);
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer, answered] {
            if (*answered)
                return;
            *buffer += socket->read(maxMessageBytes_ + 1 - buffer->size());
            const qsizetype end = buffer->indexOf('\n');
            if (end < 0 && buffer->size() <= maxMessageBytes_)
                return; // more to come
            // One line, no longer than a message can be, and nothing after it.
            const bool ok = end == buffer->size() - 1 && onMessage_ && onMessage_(*buffer);
            *answered = true;
            socket->write(ok ? "ok\n" : "refused\n");
            socket->disconnectFromServer();
        });
    }
}

} // namespace quorvel
