#pragma once

#include "platform/MainQueue.h"

#include <vector>

namespace quorvel::test {

// A main queue on a virtual clock. Background work runs when the queue is
// drained, as one task followed by its completion, so tests see every order.
class VirtualMainQueue : public MainQueue {
public:
    void async(std::function<void()> task) override;
    void asyncAfter(double seconds, std::function<void()> task) override;
    void runInBackground(std::function<void()> work, std::function<void()> done) override;

    // Runs everything due now, including what those tasks queue for now.
    void drain();
    // Moves the clock forward, running each task at its time.
    void advance(double seconds);
    // Runs the background work queued so far, and the work it queues, as the
    // workers go on when the main thread has stopped: completions are dropped.
    void runWorkersOnly();
    double now() const { return now_; }
    std::size_t pending() const { return tasks_.size(); }
    // True while "background" work runs, so doubles of blocking services can
    // fail a test that calls them from the main thread.
    bool inBackground() const { return inBackground_; }

private:
    struct Task {
        double due;
        std::uint64_t order;
        std::function<void()> run;
        bool background = false;
    };
    bool runNext(double until);

    double now_ = 0;
    bool inBackground_ = false;
    bool mainThreadStopped_ = false;
    std::uint64_t counter_ = 0;
    std::vector<Task> tasks_;
};

} // namespace quorvel::test
