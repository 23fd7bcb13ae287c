#include "platform/xdg/LocalInstanceChannel.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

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
        // What a taken line does is queued by the time its answer is out.
        QCoreApplication::processEvents();
        EXPECT_EQ(reach.get(), c.reach) << c.line;
        const std::vector<QByteArray> expected =
            c.reach == Reach::answered ? std::vector<QByteArray>{QByteArray::fromStdString(c.line)}
                                       : std::vector<QByteArray>{};
        EXPECT_EQ(performed, expected) << c.line;
    }
}
