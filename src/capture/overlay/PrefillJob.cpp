/*
 * Runs a batch of fills as one background task and passes the follow-up call to the queue with it.
 * The job and the task share a State, through which cancel() stops the fills beforehand or waits
 * them out.
 */
#include "PrefillJob.h"

#include "platform/MainQueue.h"

namespace quorvel {

void PrefillJob::start(std::vector<std::function<void()>> fills, std::function<void()> done)
{
    cancel();
    if (fills.empty()) {
        done();
        return;
    }
    auto state = std::make_shared<State>();
    state_ = state;
    handle_ = queue_.background(
        [state, fills = std::move(fills)] {
            {
                std::lock_guard lock(state->mutex);
                if (state->cancelled)
                    return;
                state->painting = true;
            }
            for (const auto& fill : fills)
                fill();
            {
                // Changed under the mutex, so a cancel() about to wait cannot miss the wake-up.
                std::lock_guard lock(state->mutex);
                state->painting = false;
            }
            state->idle.notify_all();
        },
        std::move(done));
}

void PrefillJob::cancel()
{
    if (!state_)
        return;
    handle_.cancel();
    std::unique_lock lock(state_->mutex);
    state_->cancelled = true;
    state_->idle.wait(lock, [this] { return !state_->painting; });
    // Unlocked first, as the reset may free the mutex.
    lock.unlock();
    state_.reset();
}

} // namespace quorvel
