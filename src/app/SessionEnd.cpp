#include "SessionEnd.h"

#include "platform/MainQueue.h"

namespace quorvel {

SessionEnd::SessionEnd(MainQueue& queue, std::function<bool()> busy, std::function<void()> quit)
    : queue_(queue), busy_(std::move(busy)), quit_(std::move(quit))
{
}

SessionEnd::~SessionEnd()
{
    next_.cancel();
}

void SessionEnd::begin()
{
    if (ending_)
        return;
    ending_ = true;
    check();
}

void SessionEnd::check()
{
    // Counted in the queue's own time, which a test's virtual clock drives too.
    if (busy_() && waited_ < kBoundSeconds) {
        waited_ += kPollSeconds;
        next_ = queue_.schedule(kPollSeconds, [this] { check(); });
        return;
    }
    quit_();
}

} // namespace quorvel
