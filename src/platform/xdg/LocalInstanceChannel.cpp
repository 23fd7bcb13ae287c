#include "LocalInstanceChannel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace quorvel {

namespace {
using Clock = std::chrono::steady_clock;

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

bool fillAddress(const QByteArray& path, sockaddr_un* address)
{
    *address = {};
    address->sun_family = AF_UNIX;
    if (std::size_t(path.size()) >= sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, path.constData(), std::size_t(path.size()));
    return true;
}

// Closes the descriptor on every way out.
struct Fd {
    int fd;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

int millisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return int(std::max<long long>(0, left));
}
} // namespace

LocalInstanceChannel::Step LocalInstanceChannel::decide(Reach reach, Lock lock, bool outOfTime)
{
    switch (reach) {
    case Reach::answered:
        return Step::done;
    case Reach::refused:
        return Step::refused;
    case Reach::noAnswer:
        return Step::notResponding;
    case Reach::unusable:
        return Step::runOnce;
    case Reach::absent:
    case Reach::stale:
        break;
    }
    switch (lock) {
    case Lock::taken:
        return Step::becomeInstance;
    case Lock::unavailable:
        return Step::runOnce;
    case Lock::heldElsewhere:
        break;
    }
    // The lock holder is starting (it binds right after locking) or hangs.
    return outOfTime ? Step::notResponding : Step::wait;
}

std::optional<QString> LocalInstanceChannel::defaultFolder()
{
    const QString base = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    QString dir;
    if (!base.isEmpty() && QDir::isAbsolutePath(base) && QFileInfo(base).isDir())
        dir = base + QStringLiteral("/quorvel");
    else
        dir = QStringLiteral("/tmp/quorvel-%1").arg(::getuid());
    if (!privateFolder(dir))
        return std::nullopt;
    return dir;
}

LocalInstanceChannel::LocalInstanceChannel(QString folder, int maxMessageBytes)
    : folder_(std::move(folder)), maxMessageBytes_(maxMessageBytes)
{
}

LocalInstanceChannel::~LocalInstanceChannel()
{
    // The socket goes before the lock, so no one finds our socket unlocked.
    if (server_.isListening()) {
        server_.close();
        ::unlink(QFile::encodeName(socketPath()).constData());
    } else if (listenFd_ >= 0) {
        ::close(listenFd_);
        ::unlink(QFile::encodeName(socketPath()).constData());
    }
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

QString LocalInstanceChannel::socketPath() const { return folder_ + QStringLiteral("/control"); }
QString LocalInstanceChannel::lockPath() const { return folder_ + QStringLiteral("/instance.lock"); }

LocalInstanceChannel::Step LocalInstanceChannel::start(const QByteArray& message, int waitMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const Reach reach = send(message, std::max(1000, millisecondsLeft(deadline)));
        Lock lock = Lock::heldElsewhere;
        if (reach == Reach::absent || reach == Reach::stale)
            lock = tryLock();
        Step step = decide(reach, lock, Clock::now() >= deadline);
        if (step == Step::becomeInstance && !bindSocket())
            step = Step::runOnce;
        if (step != Step::wait)
            return step;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

LocalInstanceChannel::Reach LocalInstanceChannel::send(const QByteArray& message, int answerTimeoutMs)
{
    const QByteArray path = QFile::encodeName(socketPath());
    sockaddr_un address{};
    if (!fillAddress(path, &address))
        return Reach::unusable;
    struct stat st{};
    if (::lstat(path.constData(), &st) != 0)
        return errno == ENOENT ? Reach::absent : Reach::unusable;
    if (!S_ISSOCK(st.st_mode) || st.st_uid != ::getuid())
        return Reach::unusable;

    Fd sock{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
    if (sock.fd < 0)
        return Reach::unusable;
    // Non-blocking, so a full backlog of a hung instance cannot hold us here.
    if (::connect(sock.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        switch (errno) {
        case ECONNREFUSED:
            return Reach::stale;
        case ENOENT:
            return Reach::absent;
        case EAGAIN:
        case EINPROGRESS:
            return Reach::noAnswer;
        default:
            return Reach::unusable;
        }
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(answerTimeoutMs);
    qsizetype sent = 0;
    while (sent < message.size()) {
        const ssize_t n = ::send(sock.fd, message.constData() + sent, std::size_t(message.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return Reach::noAnswer;
        pollfd p{sock.fd, POLLOUT, 0};
        if (::poll(&p, 1, millisecondsLeft(deadline)) <= 0)
            return Reach::noAnswer;
    }
    QByteArray answer;
    while (!answer.contains('\n') && answer.size() < 64) {
        pollfd p{sock.fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, millisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return Reach::noAnswer;
        char buffer[64];
        const ssize_t n = ::recv(sock.fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            break;
        answer.append(buffer, qsizetype(n));
    }
    if (answer == "ok\n")
        return Reach::answered;
    return answer.contains('\n') ? Reach::refused : Reach::noAnswer;
}

LocalInstanceChannel::Lock LocalInstanceChannel::tryLock()
{
    if (lockFd_ < 0)
        lockFd_ = ::open(QFile::encodeName(lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd_ < 0)
        return Lock::unavailable;
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) == 0)
        return Lock::taken;
    return errno == EWOULDBLOCK ? Lock::heldElsewhere : Lock::unavailable;
}

bool LocalInstanceChannel::bindSocket()
{
    // Only the lock holder gets here, and what stands at the path answers no one.
    const QByteArray path = QFile::encodeName(socketPath());
    sockaddr_un address{};
    if (!fillAddress(path, &address))
        return false;
    ::unlink(path.constData());
    Fd sock{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
    if (sock.fd < 0)
        return false;
    const mode_t old = ::umask(0177);
    const bool bound = ::bind(sock.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::umask(old);
    // Clients that come before the event loop runs wait in the backlog.
    if (!bound || ::listen(sock.fd, 64) != 0)
        return false;
    listenFd_ = sock.fd;
    sock.fd = -1;
    return true;
}

bool LocalInstanceChannel::serve(std::function<bool(const QByteArray&)> accepts,
                                 std::function<void(const QByteArray&)> perform)
{
    if (listenFd_ < 0)
        return false;
    accepts_ = std::move(accepts);
    perform_ = std::move(perform);
    if (!server_.listen(qintptr(listenFd_)))
        return false;
    listenFd_ = -1; // the server's now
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
