#pragma once

#include "platform/TaskHandle.h"

#include <functional>
#include <memory>

namespace quorvel {

class MainQueue;

// Calls a function on the main queue every `interval` seconds until stopped
// or destroyed. Built on the queue's own delays, so a virtual clock drives it.
class RepeatingTimer {
public:
    RepeatingTimer(MainQueue& queue, double interval, std::function<void()> tick);
    ~RepeatingTimer();
    RepeatingTimer(const RepeatingTimer&) = delete;
    RepeatingTimer& operator=(const RepeatingTimer&) = delete;

    void stop();
    bool isRunning() const { return !next_.isCancelled(); }

private:
    void schedule();

    MainQueue& queue_;
    double interval_;
    std::shared_ptr<std::function<void()>> tick_;
    TaskHandle next_;
};

} // namespace quorvel
