#pragma once

#include "platform/MainQueue.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace quorvel::test {

class WorkerThreads;

// A main queue on a virtual clock. Background work runs when the queue is
// drained, as one task followed by its completion, so tests see every order.
//
// With worker threads, background work runs on real threads instead, at
// the same time as the main-thread tasks the test runs on its own thread,
// so that races show (under ThreadSanitizer); its completion comes back to
// the test's thread, with the work, as the real queue's does. The clock
// waits for the workers: it moves on only once they are idle.
class VirtualMainQueue : public MainQueue {
public:
    VirtualMainQueue();
    ~VirtualMainQueue() override;

    void async(std::function<void()> task) override;
    void asyncAfter(double seconds, std::function<void()> task) override;
    void runInBackground(std::function<void()> work, std::function<void()> done) override;

    // From now on background work runs on `threads` threads of its own.
    void useWorkerThreads(int threads = 3);
    // Runs everything due now, including what those tasks queue for now,
    // and waits for the workers.
    void drain();
    // Moves the clock forward, running each task at its time.
    void advance(double seconds);
    // Runs the background work queued so far, and the work it queues, as the
    // workers go on when the main thread has stopped: completions are dropped.
    void runWorkersOnly();
    double now() const;
    std::size_t pending() const;
    // True while "background" work runs on the calling thread, so doubles of
    // blocking services can fail a test that calls them from the main thread.
    bool inBackground() const;

private:
    struct Task {
        double due;
        std::uint64_t order;
        std::function<void()> run;
        bool background = false;
    };
    void post(double due, std::function<void()> task, bool background = false);
    bool runNext(double until);
    void workOnThread(std::function<void()> work, std::function<void()> done);

    mutable std::mutex mutex_; // workers post their completions from their own threads
    std::condition_variable workersDone_;
    double now_ = 0;
    bool mainThreadStopped_ = false;
    std::uint64_t counter_ = 0;
    std::vector<Task> tasks_;
    int working_ = 0;                             // background jobs on the threads
    std::vector<std::function<void()>> dropped_; // completions after the main thread stopped
    std::unique_ptr<WorkerThreads> workers_;
};

} // namespace quorvel::test
