#pragma once

#include "platform/MainQueue.h"

#include <QObject>
#include <QThreadPool>

namespace quorvel {

// Queued calls and timers on the main thread; blocking work on a pool of its
// own, which is joined when the queue goes, before the services it calls.
class QtMainQueue : public MainQueue {
public:
    QtMainQueue();
    ~QtMainQueue() override;
    void async(std::function<void()> task) override;
    void asyncAfter(double seconds, std::function<void()> task) override;
    void runInBackground(std::function<void()> work, std::function<void()> done) override;

private:
    QObject context_; // lives on the main thread; queued calls are delivered through it
    QThreadPool pool_;
};

} // namespace quorvel
