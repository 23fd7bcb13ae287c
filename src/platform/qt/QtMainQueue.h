#pragma once

#include "platform/MainQueue.h"

#include <QObject>

namespace quorvel {

// Queued calls and timers on the main thread; blocking work on Qt's thread pool.
class QtMainQueue : public MainQueue {
public:
    QtMainQueue();
    void async(std::function<void()> task) override;
    void asyncAfter(double seconds, std::function<void()> task) override;
    void runInBackground(std::function<void()> work, std::function<void()> done) override;

private:
    QObject context_; // lives on the main thread; queued calls are delivered through it
};

} // namespace quorvel
