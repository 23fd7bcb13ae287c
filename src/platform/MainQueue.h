#pragma once

#include "core/BackgroundRunner.h"
#include "platform/TaskHandle.h"

#include <functional>

namespace quorvel {

// The main thread's queue, and the way off it for blocking work.
class MainQueue : public BackgroundRunner {
public:
    virtual void async(std::function<void()> task) = 0;
    virtual void asyncAfter(double seconds, std::function<void()> task) = 0;
    // runInBackground runs `work` on the queue's own worker threads, then
    // `done` back on the main thread. Work still running when the queue goes
    // is waited for, so it never outlives the services it uses.

    // The same, with a handle that calls the main-thread part off.
    TaskHandle schedule(double seconds, std::function<void()> task)
    {
        TaskHandle handle;
        asyncAfter(seconds, guarded(handle, std::move(task)));
        return handle;
    }
    TaskHandle scheduleNow(std::function<void()> task)
    {
        TaskHandle handle;
        async(guarded(handle, std::move(task)));
        return handle;
    }
    // Cancelling drops `done`; `work` may already be running and is let finish.
    TaskHandle background(std::function<void()> work, std::function<void()> done)
    {
        TaskHandle handle;
        runInBackground(std::move(work), guarded(handle, std::move(done)));
        return handle;
    }

private:
    static std::function<void()> guarded(const TaskHandle& handle, std::function<void()> task)
    {
        return [state = handle.state_, task = std::move(task)] {
            const bool run = !state->cancelled;
            state->finished = true;
            if (run)
                task();
        };
    }
};

} // namespace quorvel
