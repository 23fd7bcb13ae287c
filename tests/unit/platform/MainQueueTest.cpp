/*
 * Runs immediate, delayed and background work on a virtual clock and compares what ran, how often,
 * in what order and on which thread. The tests share no state: each builds its own queue, hands it
 * callbacks that write to local variables, and moves time with advance(). The repeating timers are
 * driven by the same queue, so their ticks can be counted exactly without real waiting. The last
 * test turns to the fake capture backend, which takes the same queue.
 */
#include "platform/RepeatingTimer.h"

#include "support/FakeCaptureService.h"
#include "support/VirtualMainQueue.h"

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <chrono>
#include <thread>

using namespace quorvel;

TEST(TaskHandle, CancelledWorkNeverRunsAndEveryHandleFinishes)
{
    test::VirtualMainQueue queue;
    std::vector<std::string> ran;
    TaskHandle now = queue.scheduleNow([&] { ran.push_back("now"); });
    TaskHandle later = queue.schedule(1.0, [&] { ran.push_back("later"); });
    TaskHandle done = queue.background([&] { ran.push_back("work"); }, [&] { ran.push_back("done"); });
    later.cancel();
    done.cancel(); // the work is let finish; only its answer is dropped
    queue.advance(2.0);
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "work"}));
    EXPECT_TRUE(now.isFinished());
    EXPECT_TRUE(later.isFinished());
    EXPECT_TRUE(done.isFinished());
}

// With worker threads the work runs on one of them, its answer on the test's
// thread, and the clock moves on only once the workers are idle.
TEST(VirtualMainQueue, WorkerThreadsAnswerOnTheTestsThreadBeforeTheClockMoves)
{
    test::VirtualMainQueue queue;
    queue.useWorkerThreads();
    std::thread::id workedOn, answeredOn;
    bool sawBackground = false;
    std::vector<std::string> ran;
    queue.asyncAfter(0.5, [&] { ran.push_back("later"); });
    queue.runInBackground(
        [&] {
            workedOn = std::this_thread::get_id();
            sawBackground = queue.inBackground();
            // Keeps the worker busy in real time, so a clock that did not wait for it would run
            // "later" before "answer".
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        },
        [&] {
            answeredOn = std::this_thread::get_id();
            ran.push_back("answer");
        });
    EXPECT_FALSE(queue.inBackground());
    queue.advance(1.0);
    EXPECT_NE(workedOn, std::this_thread::get_id());
    EXPECT_TRUE(sawBackground);
    EXPECT_EQ(answeredOn, std::this_thread::get_id());
    EXPECT_EQ(ran, (std::vector<std::string>{"answer", "later"}));
    EXPECT_EQ(queue.pending(), 0u);
}

TEST(RepeatingTimer, TicksOnTheClockUntilStoppedOrDestroyed)
{
    test::VirtualMainQueue queue;
    int ticks = 0;
    {
        RepeatingTimer timer(queue, 0.25, [&] { ++ticks; });
        queue.advance(1.0);
        // Ticks fall at 0.25, 0.5, 0.75 and 1.0: one due exactly at the end of the advance counts.
        EXPECT_EQ(ticks, 4);
        timer.stop();
        queue.advance(1.0);
        EXPECT_EQ(ticks, 4);
    }
    auto timer = std::make_unique<RepeatingTimer>(queue, 0.25, [&] { ++ticks; });
    queue.advance(0.5);
    // Four ticks from the first timer plus two from this one, at 0.5 / 0.25.
    EXPECT_EQ(ticks, 6);
    timer.reset();
    queue.advance(1.0);
    EXPECT_EQ(ticks, 6) << "a destroyed timer never calls back";
}

TEST(RepeatingTimer, ATickMayStopItsOwnTimer)
{
    test::VirtualMainQueue queue;
    int ticks = 0;
    std::unique_ptr<RepeatingTimer> timer;
    timer = std::make_unique<RepeatingTimer>(queue, 0.25, [&] {
        // The third tick destroys the timer whose callback is still running. Two seconds would
        // have room for eight ticks, so a count of 3 shows that nothing was scheduled after it.
        if (++ticks == 3)
            timer.reset();
    });
    queue.advance(2.0);
    EXPECT_EQ(ticks, 3);
}

TEST(FakeCaptureBackend, ABlockingCallFromTheMainThreadFailsTheTest)
{
    test::VirtualMainQueue queue;
    test::FakeCaptureBackend backend(queue);
    // Passes only if the call reports exactly one non-fatal failure whose text contains "main
    // thread"; that failure is then not counted against this test.
    EXPECT_NONFATAL_FAILURE((void)backend.captureImage({}, {10, 10, {}, false}), "main thread");
}
