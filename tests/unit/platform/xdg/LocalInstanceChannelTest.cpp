#include "platform/xdg/LocalInstanceChannel.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace quorvel;
using Channel = LocalInstanceChannel;
using Reach = Channel::Reach;
using Lock = Channel::Lock;
using Step = Channel::Step;

TEST(LocalInstanceChannel, ReplacesASocketOnlyWhenItIsDeadAndTheLockIsFree)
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
        // A lock holder that has not bound yet gets time, then is reported.
        {Reach::stale, Lock::heldElsewhere, false, Step::wait},
        {Reach::absent, Lock::heldElsewhere, false, Step::wait},
        {Reach::absent, Lock::heldElsewhere, true, Step::notResponding},
        {Reach::stale, Lock::unavailable, false, Step::runOnce},
        {Reach::unusable, Lock::heldElsewhere, false, Step::runOnce},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Channel::decide(c.reach, c.lock, c.outOfTime), c.step)
            << int(c.reach) << " " << int(c.lock) << " " << c.outOfTime;
}

class InstanceFolder : public ::testing::Test {
protected:
    QTemporaryDir dir;
    const QByteArray message = "quorvel/1 ping\n";

    // A socket file that no one listens on, as a crash leaves it.
    void leaveStaleSocket(const QString& path)
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const QByteArray p = path.toLocal8Bit();
        std::memcpy(a.sun_path, p.constData(), std::size_t(p.size()));
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ::close(fd);
    }
};

TEST_F(InstanceFolder, TheLockHolderIsNeverReplaced)
{
    Channel first(dir.path(), 64);
    ASSERT_EQ(first.start(message, 200), Step::becomeInstance);
    // Its socket is bound but not served (no event loop): the client waits in
    // the backlog, gets no answer and stays a client.
    Channel second(dir.path(), 64);
    EXPECT_EQ(second.start(message, 300), Step::notResponding);
    EXPECT_EQ(second.tryLock(), Lock::heldElsewhere);

    // Even with its socket gone, the lock holder keeps the place.
    ::unlink(first.socketPath().toLocal8Bit().constData());
    EXPECT_EQ(second.start(message, 300), Step::notResponding);
}

TEST_F(InstanceFolder, AStaleSocketIsTakenOverOnceTheLockIsFree)
{
    {
        Channel crashed(dir.path(), 64);
        ASSERT_EQ(crashed.tryLock(), Lock::taken);
    } // the lock goes with its process
    leaveStaleSocket(dir.path() + "/control");
    Channel next(dir.path(), 64);
    EXPECT_EQ(next.start(message, 200), Step::becomeInstance);
}

TEST_F(InstanceFolder, APlaceThatIsNoSocketRunsTheCommandHere)
{
    QFile file(dir.path() + "/control");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    Channel channel(dir.path(), 64);
    EXPECT_EQ(channel.start(message, 200), Step::runOnce);
    EXPECT_TRUE(file.exists()) << "what stood there is not ours to remove";
}
