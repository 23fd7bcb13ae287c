#pragma once

#include <functional>
#include <memory>

namespace quorvel {

// A scheduled call that can be cancelled before it runs.
class WorkItem {
public:
    void cancel() { *cancelled_ = true; }
    bool isCancelled() const { return *cancelled_; }

private:
    std::shared_ptr<bool> cancelled_ = std::make_shared<bool>(false);
};

// The main thread's queue, and the way off it for blocking work.
class MainQueue {
public:
    virtual ~MainQueue() = default;
    virtual void async(std::function<void()> task) = 0;
    virtual void asyncAfter(double seconds, std::function<void()> task) = 0;
    void asyncAfter(double seconds, const WorkItem& item, std::function<void()> task)
    {
        asyncAfter(seconds, [item, task = std::move(task)] {
            if (!item.isCancelled())
                task();
        });
    }
    // Runs `work` off the main thread, then `done` back on it.
    virtual void runInBackground(std::function<void()> work, std::function<void()> done) = 0;
};

} // namespace quorvel
