#include "LocalInstanceChannel.h"

#include <cerrno>

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quorvel {

namespace {
bool peerIsUs(int descriptor)
{
    struct ucred cred{};
    socklen_t len = sizeof cred;
    return ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

// Connections taken at one wake of the listener, so a flood cannot hold the event loop.
constexpr int kAcceptsPerWake = 64;
// How soon an accept that found no descriptor free is tried again.
constexpr int kRetryAcceptMs = 200;
// The folder is watched for the socket and the lock file going; this check
// is for a change the watch missed (no watch to be had, or one lost), and an
// idle instance wakes for it once a minute at most.
constexpr int kKeepPlaceMs = 60 * 1000;
} // namespace

struct LocalInstanceChannel::Client {
    int fd = -1;
    bool answered = false;
    QByteArray line;
    std::unique_ptr<QSocketNotifier> readable;
    QTimer idle;
};

LocalInstanceChannel::LocalInstanceChannel(std::unique_ptr<InstanceEndpoint> instance, int maxMessageBytes)
    : instance_(std::move(instance)), maxMessageBytes_(maxMessageBytes)
{
    retryAccept_.setSingleShot(true);
    QObject::connect(&retryAccept_, &QTimer::timeout, &context_, [this] {
        if (listening_)
            listening_->setEnabled(true);
        acceptPending();
    });
    QObject::connect(&keepPlace_, &QTimer::timeout, &context_, [this] { checkFolder(); });
}

LocalInstanceChannel::~LocalInstanceChannel()
{
    // Stop listening first: the endpoint then removes the socket, then lets go of the lock.
    listening_.reset();
    if (listenFd_ >= 0)
        ::close(listenFd_);
    for (auto& client : clients_) {
        client->readable.reset();
        if (client->fd >= 0)
            ::close(client->fd);
    }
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
    listenOn(listenFd);
    keepPlace_.start(kKeepPlaceMs);
    watchFolder();
    acceptPending();
    return true;
}

void LocalInstanceChannel::checkFolder()
{
    keepPlace(false);
    watchFolder(); // a folder made anew needs a watch of its own
}

void LocalInstanceChannel::watchFolder()
{
    if (!instance_)
        return;
    if (!folderWatch_) {
        folderWatch_ = std::make_unique<QFileSystemWatcher>();
        QObject::connect(folderWatch_.get(), &QFileSystemWatcher::directoryChanged, &context_,
                         [this] { checkFolder(); });
    }
    const QString folder = QString::fromStdString(instance_->folder());
    if (!folder.isEmpty() && !folderWatch_->directories().contains(folder))
        folderWatch_->addPath(folder);
}

void LocalInstanceChannel::listenOn(int fd)
{
    listening_.reset();
    if (listenFd_ >= 0)
        ::close(listenFd_);
    listenFd_ = fd;
    listening_ = std::make_unique<QSocketNotifier>(qintptr(fd), QSocketNotifier::Read);
    QObject::connect(listening_.get(), &QSocketNotifier::activated, &context_, [this] { acceptPending(); });
}

void LocalInstanceChannel::acceptPending()
{
    for (int taken = 0; listenFd_ >= 0 && taken < kAcceptsPerWake; ++taken) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            switch (errno) {
            case EINTR:
            case ECONNABORTED:
            case EPROTO:
                continue;
            case EAGAIN:
                return;
            case EMFILE:
            case ENFILE:
            case ENOBUFS:
            case ENOMEM:
                // No descriptor for it: the oldest client makes room, or, with
                // none, the new one waits in the backlog a moment.
                if (dropOldest())
                    continue;
                break;
            default: // the listener itself is broken: a new one
                keepPlace(true);
                break;
            }
            if (listening_)
                listening_->setEnabled(false);
            retryAccept_.start(kRetryAcceptMs);
            return;
        }
        if (!peerIsUs(fd)) {
            ::close(fd);
            continue;
        }
        while (open_ >= kMaxClients && dropOldest()) {
        }
        auto client = std::make_unique<Client>();
        Client& c = *client;
        c.fd = fd;
        c.readable = std::make_unique<QSocketNotifier>(qintptr(fd), QSocketNotifier::Read);
        QObject::connect(c.readable.get(), &QSocketNotifier::activated, &context_, [this, &c] { read(c); });
        // A client that has not said something useful, and taken its answer, within two seconds is dropped.
        c.idle.setSingleShot(true);
        QObject::connect(&c.idle, &QTimer::timeout, &context_, [this, &c] { expire(c); });
        c.idle.start(kIdleMs);
        clients_.push_back(std::move(client));
        ++open_;
        read(c);
    }
}

void LocalInstanceChannel::read(Client& c)
{
    if (c.fd < 0)
        return;
    if (c.answered) {
        // Only its end of the connection is to come. A clean end means it read
        // the answer: one that leaves the answer unread resets the connection.
        char rest[16];
        const ssize_t n = ::recv(c.fd, rest, sizeof rest, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        finish(c, n == 0);
        return;
    }
    QByteArray chunk(maxMessageBytes_ + 1 - c.line.size(), Qt::Uninitialized);
    const ssize_t n = ::recv(c.fd, chunk.data(), std::size_t(chunk.size()), 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (n <= 0) { // gone before its line was whole
        finish(c, false);
        return;
    }
    c.line.append(chunk.constData(), n);
    const qsizetype end = c.line.indexOf('\n');
    if (end < 0 && c.line.size() <= maxMessageBytes_)
        return; // more to come
    // One line, no longer than a message can be, and nothing after it.
    const bool ok = end == c.line.size() - 1 && accepts_ && accepts_(c.line);
    if (!ok) {
        ::send(c.fd, "refused\n", 8, MSG_NOSIGNAL | MSG_DONTWAIT);
        finish(c, false);
        return;
    }
    // A client that gave up before it was read (the instance was stopped or
    // busy for longer than its patience) has told its user the command failed.
    pollfd p{c.fd, POLLRDHUP, 0};
    if (::poll(&p, 1, 0) != 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))) {
        finish(c, false);
        return;
    }
    if (::send(c.fd, "ok\n", 3, MSG_NOSIGNAL | MSG_DONTWAIT) != 3) {
        finish(c, false);
        return;
    }
    c.answered = true;
}

void LocalInstanceChannel::expire(Client& c)
{
    if (c.fd < 0)
        return;
    // One that took its answer but keeps the connection has still had it.
    int unread = -1;
    finish(c, c.answered && ::ioctl(c.fd, SIOCOUTQ, &unread) == 0 && unread == 0);
}

void LocalInstanceChannel::finish(Client& c, bool perform)
{
    if (c.fd < 0)
        return;
    c.readable->setEnabled(false);
    c.idle.stop();
    ::close(c.fd);
    c.fd = -1;
    --open_;
    // The client goes once no signal of its own is being delivered.
    QTimer::singleShot(0, &context_, [this] {
        clients_.remove_if([](const std::unique_ptr<Client>& client) { return client->fd < 0; });
    });
    if (perform && perform_) {
        const QByteArray line = c.line;
        QTimer::singleShot(0, &context_, [this, line] { perform_(line); });
    }
}

bool LocalInstanceChannel::dropOldest()
{
    for (auto& client : clients_) {
        if (client->fd >= 0) {
            finish(*client, false);
            return true;
        }
    }
    return false;
}

void LocalInstanceChannel::keepPlace(bool listenerBroken)
{
    if (!instance_)
        return;
    const int fd = instance_->keepPlace(listenerBroken);
    if (fd < 0)
        return;
    // Whoever still waits on the old listener is taken first.
    if (!listenerBroken)
        acceptPending();
    listenOn(fd);
    acceptPending();
}

} // namespace quorvel
