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
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace quorvel {

namespace {
using Clock = std::chrono::steady_clock;

// Closes the descriptor on every way out.
struct Fd {
    int fd;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};


// A folder that exists (made here if need be), is a directory itself rather
// than a symlink to one, is ours and open to no one else: one that another user
// made, or that others could enter, is refused (they may have left files in
// it). Its sticky bit keeps cleaners of the runtime folder away.
bool privateFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    Fd dir{::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    struct stat st{};
    if (dir.fd < 0 || ::fstat(dir.fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0)
        return false;
    // A tight umask may have left the owner without some of his rights.
    if ((st.st_mode & 07777) != (S_ISVTX | 0700) && ::fchmod(dir.fd, S_ISVTX | 0700) != 0)
        return (st.st_mode & 0700) == 0700;
    return true;
}

// Where the per-user fallback folder goes: ${XDG_CACHE_HOME:-$HOME/.cache}.
std::optional<std::string> cacheHome()
{
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && cache[0] == '/')
        return std::string(cache);
    const char* home = std::getenv("HOME");
    std::string dir;
    if (home && home[0] == '/') {
        dir = home;
    } else {
        struct passwd entry{};
        struct passwd* found = nullptr;
        char buffer[4096];
        if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) != 0 || !found || !found->pw_dir ||
            found->pw_dir[0] != '/')
            return std::nullopt;
        dir = found->pw_dir;
    }
    return dir + "/.cache";
}

// The identity of what stands at a path (not followed), or of an open descriptor.
struct Identity {
    unsigned long long device = 0, inode = 0;
    bool operator==(const Identity&) const = default;
};
std::optional<Identity> identityAt(const std::string& path)
{
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    return Identity{st.st_dev, st.st_ino};
}
std::optional<Identity> identityOf(int fd)
{
    struct stat st{};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return std::nullopt;
    return Identity{st.st_dev, st.st_ino};
}

// Files in the runtime folder whose access time is fresher than six hours are left alone.
constexpr auto kTouchEvery = std::chrono::hours(1);

bool fillAddress(const std::string& path, sockaddr_un* address)
{
    *address = {};
    address->sun_family = AF_UNIX;
    if (path.size() >= sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, path.data(), path.size());
    return true;
}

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
    if (auto folder = folderAmong({dir}))
        return folder;
    // Someone else holds that name: a place in the user's own home, which every
    // start finds taken in the same way, so they still meet.
    const std::optional<std::string> cache = cacheHome();
    if (!cache)
        return std::nullopt;
    ::mkdir(cache->c_str(), 0700);
    return folderAmong({*cache + "/quorvel-runtime"});
}

std::optional<std::string> InstanceEndpoint::folderAmong(const std::vector<std::string>& candidates)
{
    for (const std::string& candidate : candidates)
        if (!candidate.empty() && candidate[0] == '/' && privateFolder(candidate))
            return candidate;
    return std::nullopt;
}

InstanceEndpoint::InstanceEndpoint(std::string folder) : folder_(std::move(folder)) {}

InstanceEndpoint::~InstanceEndpoint()
{
    // The socket goes before the lock, so no one finds our socket unlocked;
    // one that someone else put at the path is theirs.
    if (listenFd_ >= 0)
        ::close(listenFd_);
    if (bound_ && socketInPlace())
        ::unlink(socketPath().c_str());
    if (lockFd_ >= 0)
        ::close(lockFd_);
    if (folderFd_ >= 0)
        ::close(folderFd_);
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
        if (step == Step::becomeInstance) {
            // Only the lock holder gets here, and what stands at the path answers no one.
            ::unlink(socketPath().c_str());
            listenFd_ = bindSocket();
            if (listenFd_ < 0)
                step = Step::runOnce;
        }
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
    const auto deadline = Clock::now() + std::chrono::milliseconds(answerTimeoutMs);
    // Non-blocking, so a full backlog cannot hold us past the deadline; until
    // then it is tried again, as a busy instance empties its backlog in a moment.
    while (::connect(sock.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        switch (errno) {
        case ECONNREFUSED:
            return Reach::stale;
        case ENOENT:
            return Reach::absent;
        case EINTR:
            continue;
        case EAGAIN:
        case EINPROGRESS:
            if (millisecondsLeft(deadline) <= 0)
                return Reach::noAnswer;
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(20, millisecondsLeft(deadline))));
            continue;
        default:
            return Reach::unusable;
        }
    }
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
    if (locked_)
        return Lock::taken;
    // The folder itself: removing the files in it does not undo this lock.
    if (folderFd_ < 0)
        folderFd_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd_ < 0)
        return Lock::unavailable;
    if (::flock(folderFd_, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? Lock::heldElsewhere : Lock::unavailable;
    // And the file that earlier versions lock, so neither kind of start gets past the other.
    if (!lockFile()) {
        const bool elsewhere = errno == EWOULDBLOCK;
        ::flock(folderFd_, LOCK_UN);
        return elsewhere ? Lock::heldElsewhere : Lock::unavailable;
    }
    locked_ = true;
    touched_ = Clock::now();
    return Lock::taken;
}

bool InstanceEndpoint::lockFile()
{
    if (lockFd_ < 0)
        lockFd_ = ::open(lockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd_ < 0)
        return false;
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0)
        return false;
    ::fchmod(lockFd_, S_ISVTX | 0600); // kept by cleaners of the runtime folder
    return true;
}

int InstanceEndpoint::bindSocket()
{
    const std::string path = socketPath();
    sockaddr_un address{};
    if (!fillAddress(path, &address))
        return -1;
    Fd sock{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
    if (sock.fd < 0)
        return -1;
    // The folder is closed to everyone else, so the socket's mode only needs
    // setting after the fact (umask is the whole process's, its threads' too).
    if (::bind(sock.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return -1;
    bound_ = true;
    ::chmod(path.c_str(), S_ISVTX | 0600);
    const std::optional<Identity> bound = identityAt(path);
    socketDevice_ = bound ? bound->device : 0;
    socketInode_ = bound ? bound->inode : 0;
    // Clients that come before the event loop runs wait in the backlog.
    if (::listen(sock.fd, 64) != 0)
        return -1;
    return std::exchange(sock.fd, -1);
}

bool InstanceEndpoint::socketInPlace() const
{
    const std::optional<Identity> there = identityAt(socketPath());
    return bound_ && there && *there == Identity{socketDevice_, socketInode_};
}

void InstanceEndpoint::refreshAccessTimes()
{
    const timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_OMIT}};
    for (const std::string& path : {folder_, lockPath(), socketPath()})
        ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
    touched_ = Clock::now();
}

int InstanceEndpoint::keepPlace(bool listenerBroken)
{
    if (!locked_)
        return -1;
    // The whole folder removed: a new one of that name, if no one else has it yet.
    if (identityAt(folder_) != identityOf(folderFd_)) {
        if (!privateFolder(folder_))
            return -1;
        Fd dir{::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
        if (dir.fd < 0 || ::flock(dir.fd, LOCK_EX | LOCK_NB) != 0)
            return -1;
        ::close(folderFd_);
        folderFd_ = std::exchange(dir.fd, -1);
    }
    // The lock file removed (or put back by someone else): ours again if it can be.
    if (identityAt(lockPath()) != identityOf(lockFd_)) {
        if (lockFd_ >= 0)
            ::close(lockFd_);
        lockFd_ = -1;
        lockFile();
    }
    if (Clock::now() - touched_ >= kTouchEvery)
        refreshAccessTimes();
    if (socketInPlace()) {
        if (!listenerBroken)
            return -1;
        ::unlink(socketPath().c_str()); // our own
    }
    switch (send({}, 0)) {
    case Reach::absent:
        break;
    case Reach::stale: // a socket no one listens on, left by a peer: nothing to take over
        ::unlink(socketPath().c_str());
        break;
    default: // another listens there, or it is no socket of ours: not ours to replace
        return -1;
    }
    return bindSocket();
}

int InstanceEndpoint::takeListener() { return std::exchange(listenFd_, -1); }

} // namespace quorvel
