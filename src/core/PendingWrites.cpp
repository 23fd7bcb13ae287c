/*
 * Keeps a count under a mutex: each begin() needs one matching end(), and the end() that brings it
 * to zero wakes the threads in waitUntilDone().
 */
#include "PendingWrites.h"

namespace quorvel {

void PendingWrites::begin()
{
    std::lock_guard lock(mutex_);
    ++count_;
}

void PendingWrites::end()
{
    std::lock_guard lock(mutex_);
    if (--count_ == 0)
        idle_.notify_all();
}

int PendingWrites::count() const
{
    std::lock_guard lock(mutex_);
    return count_;
}

bool PendingWrites::waitUntilDone(std::chrono::milliseconds bound) const
{
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, bound, [this] { return count_ == 0; });
}

} // namespace quorvel
