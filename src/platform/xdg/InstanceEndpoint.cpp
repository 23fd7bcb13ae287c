#include "InstanceEndpoint.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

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
bool privateFolder(const std::string& path)
{
    ::mkdir(path.c_str(), 0700);
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0)
        return false;
    return true;
}

bool fillAddress(const std::string& path, sockaddr_un* address)
{
    *address = {};
    address->sun_family = AF_UNIX;
    if (path.size() >= sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, path.data(), path.size());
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

// The instance's answer is one short line.
constexpr std::size_t kMaxAnswerBytes = 64;
} // namespace

InstanceEndpoint::Step InstanceEndpoint::decide(Reach reach, Lock lock, bool outOfTime)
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
    case Reach::hungUp:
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

std::optional<std::string> InstanceEndpoint::defaultFolder()
{
    const char* base = std::getenv("XDG_RUNTIME_DIR");
    struct stat st{};
    std::string dir;
    if (base && base[0] == '/' && ::stat(base, &st) == 0 && S_ISDIR(st.st_mode))
        dir = std::string(base) + "/quorvel";
    else
        dir = "/tmp/quorvel-" + std::to_string(::getuid());
    if (!privateFolder(dir))
        return std::nullopt;
    return dir;
}

InstanceEndpoint::InstanceEndpoint(std::string folder) : folder_(std::move(folder)) {}

InstanceEndpoint::~InstanceEndpoint()
{
    // The socket goes before the lock, so no one finds our socket unlocked.
    if (listenFd_ >= 0)
        ::close(listenFd_);
    if (bound_)
        ::unlink(socketPath().c_str());
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

std::string InstanceEndpoint::socketPath() const { return folder_ + "/control"; }
std::string InstanceEndpoint::lockPath() const { return folder_ + "/instance.lock"; }

InstanceEndpoint::Step InstanceEndpoint::start(std::string_view message, int waitMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const Reach reach = send(message, std::max(1000, millisecondsLeft(deadline)));
        Lock lock = Lock::heldElsewhere;
        if (reach == Reach::absent || reach == Reach::stale || reach == Reach::hungUp)
            lock = tryLock();
        Step step = decide(reach, lock, Clock::now() >= deadline);
        if (step == Step::becomeInstance && !bindSocket())
            step = Step::runOnce;
        if (step != Step::wait)
            return step;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::optional<InstanceEndpoint::Step> InstanceEndpoint::forward(std::string_view message, int waitMs)
{
    const Reach reach = send(message, std::max(1000, waitMs));
    switch (reach) {
    case Reach::answered:
    case Reach::refused:
    case Reach::noAnswer:
        return decide(reach, Lock::heldElsewhere, false);
    case Reach::absent:
    case Reach::stale:
    case Reach::hungUp:
    case Reach::unusable:
        break;
    }
    return std::nullopt;
}

InstanceEndpoint::Reach InstanceEndpoint::send(std::string_view message, int answerTimeoutMs)
{
    const std::string path = socketPath();
    sockaddr_un address{};
    if (!fillAddress(path, &address))
        return Reach::unusable;
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0)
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
    std::size_t sent = 0;
    while (sent < message.size()) {
        const ssize_t n = ::send(sock.fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EPIPE || errno == ECONNRESET))
            return Reach::hungUp;
        if (n < 0 && errno != EAGAIN)
            return Reach::noAnswer;
        pollfd p{sock.fd, POLLOUT, 0};
        if (::poll(&p, 1, millisecondsLeft(deadline)) <= 0)
            return Reach::noAnswer;
    }
    std::string answer;
    while (answer.find('\n') == std::string::npos && answer.size() < kMaxAnswerBytes) {
        pollfd p{sock.fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, millisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return Reach::noAnswer;
        char buffer[kMaxAnswerBytes];
        const ssize_t n = ::recv(sock.fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // An instance that is being killed still has its listener for a
        // moment: it takes the connection into its backlog, then drops it.
        if (answer.empty() && (n == 0 || (n < 0 && errno == ECONNRESET)))
            return Reach::hungUp;
        if (n <= 0)
            break;
        answer.append(buffer, std::size_t(n));
    }
    if (answer == "ok\n")
        return Reach::answered;
    return answer.find('\n') != std::string::npos ? Reach::refused : Reach::noAnswer;
}

InstanceEndpoint::Lock InstanceEndpoint::tryLock()
{
    if (lockFd_ < 0)
        lockFd_ = ::open(lockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd_ < 0)
        return Lock::unavailable;
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) == 0)
        return Lock::taken;
    return errno == EWOULDBLOCK ? Lock::heldElsewhere : Lock::unavailable;
}

bool InstanceEndpoint::bindSocket()
{
    // Only the lock holder gets here, and what stands at the path answers no one.
    const std::string path = socketPath();
    sockaddr_un address{};
    if (!fillAddress(path, &address))
        return false;
    ::unlink(path.c_str());
    Fd sock{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
    if (sock.fd < 0)
        return false;
    const mode_t old = ::umask(0177);
    const bool bound = ::bind(sock.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::umask(old);
    if (!bound)
        return false;
    bound_ = true;
    // Clients that come before the event loop runs wait in the backlog.
    if (::listen(sock.fd, 64) != 0)
        return false;
    listenFd_ = std::exchange(sock.fd, -1);
    return true;
}

int InstanceEndpoint::takeListener() { return std::exchange(listenFd_, -1); }

} // namespace quorvel
