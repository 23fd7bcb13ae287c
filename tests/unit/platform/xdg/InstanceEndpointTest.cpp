#include "platform/xdg/InstanceEndpoint.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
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
