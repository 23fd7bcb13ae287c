#include "platform/xdg/LocalInstanceChannel.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorvel;
using Reach = InstanceEndpoint::Reach;

// The served side of the socket, met by the client side: a line is taken
// whole or not at all, and only a taken line is performed, after its answer.
TEST(LocalInstanceChannel, AnswersEachLineAndPerformsOnlyTheTakenOnes)
{
    struct Case {
        std::string line;
        Reach reach;
    } cases[] = {
        {"yes\n", Reach::answered},
        {"no\n", Reach::refused},
        {"yes\nyes\n", Reach::refused},       // something after the line
        {std::string(70, 'y'), Reach::refused}, // longer than a message can be, unread
        {"yes", Reach::noAnswer},             // the rest of the line never comes
    };
    QTemporaryDir dir;
    auto instance = std::make_unique<InstanceEndpoint>(dir.path().toStdString());
    ASSERT_EQ(instance->start("quorvel/1 ping\n", 200), InstanceEndpoint::Step::becomeInstance);
    LocalInstanceChannel channel(std::move(instance), 64);
    std::vector<QByteArray> performed;
    ASSERT_TRUE(channel.serve([](const QByteArray& line) { return line == "yes\n"; },
                              [&performed](const QByteArray& line) { performed.push_back(line); }));

    for (const Case& c : cases) {
        performed.clear();
        InstanceEndpoint client(dir.path().toStdString());
        auto reach = std::async(std::launch::async, [&] { return client.send(c.line, 500); });
        while (reach.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // What a taken line does comes once its client has gone with the answer.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (c.reach == Reach::answered && performed.empty() && std::chrono::steady_clock::now() < until)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_EQ(reach.get(), c.reach) << c.line;
        const std::vector<QByteArray> expected =
            c.reach == Reach::answered ? std::vector<QByteArray>{QByteArray::fromStdString(c.line)}
                                       : std::vector<QByteArray>{};
        EXPECT_EQ(performed, expected) << c.line;
    }
}

namespace {

// A served channel in a folder of its own, and the lines it performed.
struct Served {
    QTemporaryDir dir;
    std::string folder = dir.path().toStdString();
    std::string socketPath = folder + "/control";
    std::vector<QByteArray> performed;
    std::unique_ptr<LocalInstanceChannel> channel;

    Served()
    {
        auto instance = std::make_unique<InstanceEndpoint>(folder);
        if (instance->start("quorvel/1 ping\n", 200) != InstanceEndpoint::Step::becomeInstance)
            return;
        channel = std::make_unique<LocalInstanceChannel>(std::move(instance), 64);
        if (!channel->serve([](const QByteArray& line) { return line == "yes\n"; },
                            [this](const QByteArray& line) { performed.push_back(line); }))
            channel.reset();
    }

    // What a client of the usual kind gets, the event loop running meanwhile.
    Reach ask(const std::string& line, int timeoutMs = 30000)
    {
        InstanceEndpoint client(folder);
        auto reach = std::async(std::launch::async, [&] { return client.send(line, timeoutMs); });
        while (reach.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return reach.get();
    }

    // Runs the event loop for a while (what is performed is queued after the answer).
    static void spin(int ms)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    // A raw connection, as an attacker or a client that gave up makes it.
    int connectRaw() const
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        const timeval wait{0, 200 * 1000}; // a full backlog holds connect() no longer
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::memcpy(a.sun_path, socketPath.data(), socketPath.size());
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
};

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

// Lowers this process's soft limit of open files for a scope.
struct FileLimit {
    rlimit old{};
    explicit FileLimit(rlim_t soft)
    {
        ::getrlimit(RLIMIT_NOFILE, &old);
        rlimit lowered = old;
        lowered.rlim_cur = soft;
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~FileLimit() { ::setrlimit(RLIMIT_NOFILE, &old); }
};

// Runs `child` in a forked process with the usual limit of open files (plain
// POSIX only there), the event loop turning here until it ends; its exit status.
int inChild(const std::function<int()>& child, int timeoutMs = 90000)
{
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    const pid_t pid = ::fork();
    if (pid == 0) {
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 4096);
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::_exit(child());
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

// Many connections that say nothing (more than the instance has descriptors
// for) never take the channel down: a client that comes after them is answered.
TEST(LocalInstanceChannel, ManySilentConnectionsLeaveTheChannelAnswering)
{
    Served served;
    ASSERT_TRUE(served.channel);
    const FileLimit limit(rlim_t(openDescriptors() + 40));
    const std::string folder = served.folder;
    const int status = inChild([&served, folder] {
        std::vector<int> held;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (held.size() < 300 && std::chrono::steady_clock::now() < until) {
            const int fd = served.connectRaw();
            if (fd >= 0)
                held.push_back(fd);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        InstanceEndpoint client(folder);
        const Reach reach = client.send("yes\n", 30000);
        return reach == Reach::answered ? 0 : 10 + int(reach);
    });
    EXPECT_EQ(status, 0) << "10 + the reach of the client after the flood";
    Served::spin(100);
    EXPECT_EQ(served.performed.size(), 1u);
    EXPECT_EQ(served.ask("yes\n"), Reach::answered) << "and later ones too";
}

// With every descriptor of the instance taken by something else, a client
// waits in the backlog; once descriptors are free again it is answered, and the
// channel goes on listening.
TEST(LocalInstanceChannel, AFailedAcceptDoesNotEndTheChannel)
{
    Served served;
    ASSERT_TRUE(served.channel);
    const std::string folder = served.folder;
    std::vector<int> filler;
    int status = -1;
    {
        const FileLimit limit(rlim_t(openDescriptors() + 8));
        for (int fd; (fd = ::dup(0)) >= 0;)
            filler.push_back(fd);
        ASSERT_EQ(errno, EMFILE);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setrlimit(RLIMIT_NOFILE, &limit.old); // the client has descriptors of its own
            InstanceEndpoint client(folder);
            const Reach reach = client.send("yes\n", 30000);
            ::_exit(reach == Reach::answered ? 0 : 10 + int(reach));
        }
        // The instance tries to take the client while no descriptor is left.
        Served::spin(700);
        for (const int fd : filler)
            ::close(fd);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (::waitpid(pid, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < until)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10 + the reach of the client that came while no descriptor was free";
    EXPECT_EQ(served.ask("yes\n"), Reach::answered) << "the channel listens still";
}

// A client that says nothing, or only part of a line, is let go after two seconds.
TEST(LocalInstanceChannel, AnIdleClientIsDroppedWithinTwoSeconds)
{
    Served served;
    ASSERT_TRUE(served.channel);
    const int silent = served.connectRaw();
    const int partial = served.connectRaw();
    ASSERT_GE(silent, 0);
    ASSERT_GE(partial, 0);
    ASSERT_EQ(::send(partial, "ye", 2, MSG_NOSIGNAL), 2);
    Served::spin(1500);
    for (const int fd : {silent, partial}) {
        pollfd p{fd, POLLIN, 0};
        EXPECT_EQ(::poll(&p, 1, 0), 0) << "dropped too early";
    }
    // Then they go; the bound only keeps a hung channel from hanging the test.
    const auto dropped = [&] {
        for (const int fd : {silent, partial}) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 0) != 1)
                return false;
        }
        return true;
    };
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         !dropped() && std::chrono::steady_clock::now() < until;)
        Served::spin(20);
    for (const int fd : {silent, partial}) {
        char c;
        pollfd p{fd, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 0), 1) << "never dropped";
        EXPECT_LE(::recv(fd, &c, 1, MSG_DONTWAIT), 0);
        ::close(fd);
    }
    EXPECT_TRUE(served.performed.empty());
}

// A command is performed only when its "ok" reached a client that still waits:
// not for a client that sent its line and left before the instance read it
// (as one of a stopped instance does after its five seconds), nor for one that
// left with the "ok" unread.
TEST(LocalInstanceChannel, ALineWhoseClientLeftIsNeverPerformed)
{
    Served served;
    ASSERT_TRUE(served.channel);
    // Sent, then gone before the instance reads (no event is processed between).
    const int gone = served.connectRaw();
    ASSERT_GE(gone, 0);
    ASSERT_EQ(::send(gone, "yes\n", 4, MSG_NOSIGNAL), 4);
    ::close(gone);
    // Sent, answered, and gone with the answer unread.
    const int late = served.connectRaw();
    ASSERT_GE(late, 0);
    ASSERT_EQ(::send(late, "yes\n", 4, MSG_NOSIGNAL), 4);
    pollfd p{late, POLLIN, 0};
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (::poll(&p, 1, 0) == 0 && std::chrono::steady_clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(p.revents & POLLIN, POLLIN) << "no answer came";
    ::close(late);
    // A client that waits for its answer comes after both.
    EXPECT_EQ(served.ask("yes\n"), Reach::answered);
    Served::spin(200);
    EXPECT_EQ(served.performed, std::vector<QByteArray>{QByteArray("yes\n")});
}

// With its files removed from the runtime folder (as a cleaner may do), or
// the folder itself, the instance puts its socket back as soon as it is
// gone, and commands reach it again.
TEST(LocalInstanceChannel, ASocketRemovedByACleanerIsPutBack)
{
    for (const bool wholeFolder : {false, true}) {
        Served served;
        ASSERT_TRUE(served.channel);
        ASSERT_EQ(::unlink(served.socketPath.c_str()), 0);
        ASSERT_EQ(::unlink((served.folder + "/instance.lock").c_str()), 0);
        if (wholeFolder) {
            ASSERT_EQ(::rmdir(served.folder.c_str()), 0);
        }
        Reach reach = Reach::absent;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (reach != Reach::answered && std::chrono::steady_clock::now() < until) {
            reach = served.ask("yes\n", 500);
            Served::spin(50);
        }
        EXPECT_EQ(reach, Reach::answered) << "whole folder: " << wholeFolder;
        InstanceEndpoint second(served.folder);
        EXPECT_NE(second.start("quorvel/1 ping\n", 300), InstanceEndpoint::Step::becomeInstance);
    }
}
