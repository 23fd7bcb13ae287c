#include "platform/xdg/InstanceEndpoint.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <memory>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace quorvel;
using Endpoint = InstanceEndpoint;
using Reach = Endpoint::Reach;
using Lock = Endpoint::Lock;
using Step = Endpoint::Step;

TEST(InstanceEndpoint, ReplacesASocketOnlyWhenItIsDeadAndTheLockIsFree)
{
    struct Case {
        Reach reach;
        Lock lock;
        bool outOfTime;
        Step step;
    } cases[] = {
        {Reach::answered, Lock::heldElsewhere, false, Step::done},
        {Reach::refused, Lock::heldElsewhere, false, Step::refused},
        // Something listens but is silent: never a second instance.
        {Reach::noAnswer, Lock::heldElsewhere, false, Step::notResponding},
        {Reach::noAnswer, Lock::taken, false, Step::notResponding},
        {Reach::stale, Lock::taken, false, Step::becomeInstance},
        {Reach::absent, Lock::taken, true, Step::becomeInstance},
        {Reach::hungUp, Lock::taken, false, Step::becomeInstance},
        // A lock holder that has not bound yet gets time, then is reported.
        {Reach::stale, Lock::heldElsewhere, false, Step::wait},
        {Reach::absent, Lock::heldElsewhere, false, Step::wait},
        {Reach::hungUp, Lock::heldElsewhere, false, Step::wait},
        {Reach::hungUp, Lock::heldElsewhere, true, Step::notResponding},
        {Reach::absent, Lock::heldElsewhere, true, Step::notResponding},
        {Reach::stale, Lock::unavailable, false, Step::runOnce},
        {Reach::unusable, Lock::heldElsewhere, false, Step::runOnce},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Endpoint::decide(c.reach, c.lock, c.outOfTime), c.step)
            << int(c.reach) << " " << int(c.lock) << " " << c.outOfTime;
}

class InstanceFolder : public ::testing::Test {
protected:
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string message = "quorvel/1 ping\n";

    static sockaddr_un address(const std::string& path)
    {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::memcpy(a.sun_path, path.data(), path.size());
        return a;
    }

    // A socket file that no one listens on, as a crash leaves it.
    void leaveStaleSocket(const std::string& path)
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const sockaddr_un a = address(path);
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
        ::close(fd);
    }
};

TEST_F(InstanceFolder, TheLockHolderIsNeverReplaced)
{
    Endpoint first(folder);
    ASSERT_EQ(first.start(message, 200), Step::becomeInstance);
    // Its socket is bound but not served (no event loop): the client waits in
    // the backlog, gets no answer and stays a client.
    Endpoint second(folder);
    EXPECT_EQ(second.start(message, 300), Step::notResponding);
    EXPECT_EQ(second.forward(message, 300), Step::notResponding);
    EXPECT_EQ(second.tryLock(), Lock::heldElsewhere);

    // Even with its socket gone, the lock holder keeps the place.
    ::unlink(first.socketPath().c_str());
    EXPECT_EQ(second.start(message, 300), Step::notResponding);
    // A start that only forwards leaves that to one that may take the lock.
    EXPECT_EQ(second.forward(message, 300), std::nullopt);
}

TEST_F(InstanceFolder, AStaleSocketIsTakenOverOnceTheLockIsFree)
{
    {
        Endpoint crashed(folder);
        ASSERT_EQ(crashed.tryLock(), Lock::taken);
    } // the lock goes with its process
    leaveStaleSocket(folder + "/control");
    Endpoint next(folder);
    EXPECT_EQ(next.forward(message, 200), std::nullopt) << "forwarding alone replaces nothing";
    EXPECT_EQ(next.start(message, 200), Step::becomeInstance);
}

// A killed instance keeps its listener and its lock for a moment while its
// threads end: a start in that moment is let in, then dropped, and must take
// over once the lock is free rather than report an instance that hangs.
TEST_F(InstanceFolder, AStartRacingAnEndingInstanceTakesOver)
{
    auto ending = std::make_unique<Endpoint>(folder);
    ASSERT_EQ(ending->start(message, 200), Step::becomeInstance);
    const int listener = ending->takeListener();
    std::thread end([&] {
        pollfd p{listener, POLLIN, 0};
        ::poll(&p, 1, 3000);
        ::close(::accept(listener, nullptr, nullptr));
        std::this_thread::sleep_for(std::chrono::milliseconds(150)); // the lock outlives the listener a little
        ::close(listener);
        ending.reset();
    });
    Endpoint next(folder);
    EXPECT_EQ(next.start(message, 3000), Step::becomeInstance);
    end.join();
}

TEST_F(InstanceFolder, TheSocketGoesWithItsInstanceEvenOnceHandedOn)
{
    const std::string path = folder + "/control";
    {
        Endpoint instance(folder);
        ASSERT_EQ(instance.start(message, 200), Step::becomeInstance);
        const int listener = instance.takeListener();
        ASSERT_GE(listener, 0);
        EXPECT_EQ(instance.takeListener(), -1) << "handed on once only";
        ::close(listener);
        EXPECT_TRUE(QFile::exists(QString::fromStdString(path)));
    }
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
    Endpoint next(folder);
    EXPECT_EQ(next.tryLock(), Lock::taken);
}

TEST_F(InstanceFolder, APlaceThatIsNoSocketRunsTheCommandHere)
{
    QFile file(dir.path() + "/control");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    Endpoint endpoint(folder);
    EXPECT_EQ(endpoint.forward(message, 200), std::nullopt);
    EXPECT_EQ(endpoint.start(message, 200), Step::runOnce);
    EXPECT_TRUE(file.exists()) << "what stood there is not ours to remove";
}

// Only exactly "ok" and a newline is a yes; another whole line is a no; a
// peer that stays silent, or ends partway through a line, has not answered;
// one that ends without a word is going away.
TEST_F(InstanceFolder, TheAnswerDecidesWhatTheClientSays)
{
    struct Case {
        std::string answer;
        bool hangUp; // else it stays connected and silent
        Reach reach;
    } cases[] = {
        {"ok\n", true, Reach::answered},
        {"ok\n", false, Reach::answered},
        {"refused\n", true, Reach::refused},
        {"OK\n", true, Reach::refused},
        {"ok", true, Reach::noAnswer},
        {"ok", false, Reach::noAnswer},
        {"", true, Reach::hungUp},
        {std::string(100, 'k'), true, Reach::noAnswer},
    };
    const std::string path = folder + "/control";
    for (const Case& c : cases) {
        const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const sockaddr_un a = address(path);
        ::unlink(path.c_str());
        ASSERT_EQ(::bind(server, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
        ASSERT_EQ(::listen(server, 4), 0);
        std::string received;
        std::thread peer([&] {
            const int conn = ::accept(server, nullptr, nullptr);
            char buffer[64];
            while (received.find('\n') == std::string::npos) {
                const ssize_t n = ::recv(conn, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                received.append(buffer, std::size_t(n));
            }
            ::send(conn, c.answer.data(), c.answer.size(), MSG_NOSIGNAL);
            if (!c.hangUp) {
                // Silent until the client gives up and closes its end.
                while (::recv(conn, buffer, sizeof buffer, 0) > 0) {
                }
            }
            ::close(conn);
        });
        Endpoint client(folder);
        EXPECT_EQ(client.send("quorvel/1 full\n", 300), c.reach) << c.answer << (c.hangUp ? " (hangs up)" : "");
        peer.join();
        ::close(server);
        EXPECT_EQ(received, "quorvel/1 full\n");
    }
}

// A cleaner of the runtime folder may remove files that have neither a fresh
// access time nor the sticky bit: the instance's files carry the bit, and with
// them removed all the same, the lock on the folder itself keeps the place.
TEST_F(InstanceFolder, RemovingItsFilesLetsNoSecondInstanceIn)
{
    Endpoint first(folder);
    ASSERT_EQ(first.start(message, 200), Step::becomeInstance);
    for (const std::string& path : {first.socketPath(), first.lockPath()}) {
        struct stat st{};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0) << path;
        EXPECT_TRUE(st.st_mode & S_ISVTX) << path << " has no sticky bit";
    }
    ASSERT_EQ(::unlink(first.socketPath().c_str()), 0);
    ASSERT_EQ(::unlink(first.lockPath().c_str()), 0);
    Endpoint second(folder);
    EXPECT_EQ(second.start(message, 300), Step::notResponding);
    EXPECT_EQ(second.tryLock(), Lock::heldElsewhere);
}

// A peer of the previous version locks only the file instance.lock: each
// version keeps the other out.
TEST_F(InstanceFolder, TheLockKeepsOutAPeerOfThePreviousVersion)
{
    const std::string lockFile = folder + "/instance.lock";
    {
        const int previous = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_EQ(::flock(previous, LOCK_EX | LOCK_NB), 0);
        Endpoint next(folder);
        EXPECT_EQ(next.tryLock(), Lock::heldElsewhere);
        ::close(previous);
        EXPECT_EQ(next.tryLock(), Lock::taken);
        const int later = ::open(lockFile.c_str(), O_RDWR | O_CLOEXEC);
        EXPECT_NE(::flock(later, LOCK_EX | LOCK_NB), 0) << "a previous version's start would take the lock";
        ::close(later);
    }
    Endpoint after(folder);
    EXPECT_EQ(after.tryLock(), Lock::taken) << "the lock goes with its holder";
}

namespace {
// Sets an environment variable for a scope.
struct Env {
    std::string name;
    std::optional<std::string> old;
    Env(std::string n, const std::string& value) : name(std::move(n))
    {
        if (const char* v = std::getenv(name.c_str()))
            old = v;
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    ~Env()
    {
        if (old)
            ::setenv(name.c_str(), old->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
};

mode_t modeOf(const std::string& path)
{
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}
} // namespace

// Only a directory itself (no symlink to one), ours and closed to everyone
// else, serves; one that is absent is made so.
TEST(InstanceFolders, OnlyARealPrivateDirectoryOfOursIsTaken)
{
    QTemporaryDir tmp;
    const std::string base = tmp.path().toStdString();
    const std::string next = base + "/next";
    ::mkdir((base + "/private").c_str(), 0700);
    ASSERT_EQ(::symlink((base + "/private").c_str(), (base + "/link").c_str()), 0);
    QFile file(tmp.path() + "/file");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ::mkdir((base + "/open").c_str(), 0700);
    ::chmod((base + "/open").c_str(), 0755);
    for (const char* refused : {"/link", "/file", "/open"})
        EXPECT_EQ(Endpoint::folderAmong({base + refused, next}), next) << refused;
    EXPECT_EQ(modeOf(base + "/open") & 07777, 0755u) << "what is refused is left as it was";
    EXPECT_TRUE(S_ISLNK(modeOf(base + "/link")));

    EXPECT_EQ(Endpoint::folderAmong({base + "/made"}), base + "/made");
    EXPECT_TRUE(S_ISDIR(modeOf(base + "/made")));
    EXPECT_EQ(modeOf(base + "/made") & 07777, mode_t(S_ISVTX | 0700)) << "kept by cleaners, closed to others";
    EXPECT_EQ(Endpoint::folderAmong({base + "/private"}), base + "/private");
    EXPECT_EQ(Endpoint::folderAmong({base + "/link"}), std::nullopt);
}

// A folder of that name that another user made first (without
// XDG_RUNTIME_DIR it is /tmp/quorvel-UID, a name anyone can take) is refused,
// and every start agrees on the per-user place in its stead: one instance still.
TEST(InstanceFolders, AFolderOfAnotherUserSendsEveryStartToTheSameOtherPlace)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "making a folder of another user takes root";
    QTemporaryDir runtime, cache;
    const std::string taken = runtime.path().toStdString() + "/quorvel";
    ASSERT_EQ(::mkdir(taken.c_str(), 0700), 0);
    ASSERT_EQ(::chown(taken.c_str(), 65534, 65534), 0);
    const Env xdgRuntime("XDG_RUNTIME_DIR", runtime.path().toStdString());
    const Env xdgCache("XDG_CACHE_HOME", cache.path().toStdString());
    const std::string expected = cache.path().toStdString() + "/quorvel-runtime";
    const std::optional<std::string> first = Endpoint::defaultFolder();
    const std::optional<std::string> second = Endpoint::defaultFolder();
    ASSERT_EQ(first, expected);
    ASSERT_EQ(second, expected);
    struct stat st{};
    ASSERT_EQ(::lstat(taken.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u) << "the other user's folder is not taken over";
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    Endpoint instance(*first);
    ASSERT_EQ(instance.start("quorvel/1 ping\n", 200), Step::becomeInstance);
    Endpoint later(*second);
    EXPECT_EQ(later.start("quorvel/1 ping\n", 300), Step::notResponding) << "never a second instance";
}
