#include "RepeatingTimer.h"

#include "platform/MainQueue.h"

namespace quorvel {

RepeatingTimer::RepeatingTimer(MainQueue& queue, double interval, std::function<void()> tick)
    : queue_(queue), interval_(interval), tick_(std::make_shared<std::function<void()>>(std::move(tick)))
{
    schedule();
}

RepeatingTimer::~RepeatingTimer()
{
    stop();
}

void RepeatingTimer::stop()
{
    next_.cancel();
}

void RepeatingTimer::schedule()
{
    // The next tick is set before this one runs, so a tick that stops the
    // timer cancels it, and one that throws does not end the timer silently.
    next_ = queue_.schedule(interval_, [this, tick = tick_] {
        schedule();
        (*tick)();
    });
}

} // namespace quorvel
