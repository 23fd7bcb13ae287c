#include "LocalInstanceChannel.h"

#include <QLocalSocket>
#include <QTimer>

#include <memory>

#include <sys/socket.h>
#include <unistd.h>

namespace quorvel {

namespace {
bool peerIsUs(qintptr descriptor)
{
    struct ucred cred{};
    socklen_t len = sizeof cred;
    return ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}
} // namespace

LocalInstanceChannel::LocalInstanceChannel(std::unique_ptr<InstanceEndpoint> instance, int maxMessageBytes)
    : instance_(std::move(instance)), maxMessageBytes_(maxMessageBytes)
{
}

LocalInstanceChannel::~LocalInstanceChannel()
{
    // Stop listening first: the endpoint then removes the socket, then lets go of the lock.
    server_.close();
    instance_.reset();
}

bool LocalInstanceChannel::serve(std::function<bool(const QByteArray&)> accepts,
                                 std::function<void(const QByteArray&)> perform)
{
    const int listenFd = instance_ ? instance_->takeListener() : -1;
    if (listenFd < 0)
        return false;
    accepts_ = std::move(accepts);
    perform_ = std::move(perform);
    if (!server_.listen(qintptr(listenFd))) {
        ::close(listenFd);
        return false;
    }
    QObject::connect(&server_, &QLocalServer::newConnection, &server_, [this] { acceptPending(); });
    acceptPending();
    return true;
}

void LocalInstanceChannel::acceptPending()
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
        auto onReady = [this, socket, buffer, answered] {
            if (*answered)
                return;
            *buffer += socket->read(maxMessageBytes_ + 1 - buffer->size());
            const qsizetype end = buffer->indexOf('\n');
            if (end < 0 && buffer->size() <= maxMessageBytes_)
                return; // more to come
            // One line, no longer than a message can be, and nothing after it.
            const bool ok = end == buffer->size() - 1 && accepts_ && accepts_(*buffer);
            *answered = true;
            socket->write(ok ? "ok\n" : "refused\n");
            socket->flush();
            socket->disconnectFromServer();
            if (ok && perform_) {
                const QByteArray line = *buffer;
                QTimer::singleShot(0, &server_, [this, line] { perform_(line); });
            }
        };
        QObject::connect(socket, &QLocalSocket::readyRead, socket, onReady);
        if (socket->bytesAvailable() > 0)
            onReady();
    }
}

} // namespace quorvel
