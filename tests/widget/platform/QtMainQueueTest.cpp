#include "platform/qt/QtMainQueue.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <thread>

using namespace quorvel;

namespace {
// Records the thread on which the last copy of it goes.
struct Held {
    explicit Held(std::optional<std::thread::id>& endedOn) : endedOn_(endedOn) {}
    Held(const Held&) = delete;
    ~Held() { endedOn_ = std::this_thread::get_id(); }
    std::optional<std::thread::id>& endedOn_;
};
} // namespace

// What the work and its answer hold (a flow's ticket, whose end touches the
// main thread's state) ends on the main thread, whether the answer runs or
// the queue goes first and drops it.
TEST(QtMainQueue, WhatTheWorkHoldsEndsOnTheMainThread)
{
    for (const bool answered : {true, false}) {
        std::optional<std::thread::id> workEnded, doneEnded;
        std::optional<std::thread::id> ranOn;
        bool doneRan = false;
        {
            QtMainQueue queue;
            QEventLoop loop;
            auto forWork = std::make_shared<Held>(workEnded);
            auto forDone = std::make_shared<Held>(doneEnded);
            queue.runInBackground([forWork, &ranOn] { ranOn = std::this_thread::get_id(); },
                                  [forDone, &doneRan, &loop] {
                                      doneRan = true;
                                      loop.quit();
                                  });
            forWork.reset();
            forDone.reset();
            if (answered) {
                loop.exec();
                QCoreApplication::sendPostedEvents();
            }
        }
        ASSERT_TRUE(ranOn);
        EXPECT_NE(*ranOn, std::this_thread::get_id()) << "the work ran on a worker";
        EXPECT_EQ(doneRan, answered);
        ASSERT_TRUE(workEnded && doneEnded);
        EXPECT_EQ(*workEnded, std::this_thread::get_id()) << (answered ? "answered" : "dropped");
        EXPECT_EQ(*doneEnded, std::this_thread::get_id()) << (answered ? "answered" : "dropped");
    }
}
