#include "VirtualMainQueue.h"

#include <algorithm>

namespace quorvel::test {

void VirtualMainQueue::async(std::function<void()> task)
{
    tasks_.push_back({now_, counter_++, std::move(task)});
}

void VirtualMainQueue::asyncAfter(double seconds, std::function<void()> task)
{
    tasks_.push_back({now_ + seconds, counter_++, std::move(task)});
}

void VirtualMainQueue::runInBackground(std::function<void()> work, std::function<void()> done)
{
    auto run = [this, work = std::move(work), done = std::move(done)]() mutable {
        inBackground_ = true;
        work();
        inBackground_ = false;
        if (!mainThreadStopped_)
            async(std::move(done));
    };
    tasks_.push_back({now_, counter_++, std::move(run), true});
}

void VirtualMainQueue::runWorkersOnly()
{
    mainThreadStopped_ = true;
    for (;;) {
        const auto it = std::find_if(tasks_.begin(), tasks_.end(), [](const Task& t) { return t.background; });
        if (it == tasks_.end())
            return;
        Task task = std::move(*it);
        tasks_.erase(it);
        task.run();
    }
}

bool VirtualMainQueue::runNext(double until)
{
    auto it = std::min_element(tasks_.begin(), tasks_.end(), [](const Task& a, const Task& b) {
        return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    if (it == tasks_.end() || it->due > until + 1e-9)
        return false;
    Task task = std::move(*it);
    tasks_.erase(it);
    now_ = std::max(now_, task.due);
    task.run();
    return true;
}

void VirtualMainQueue::drain()
{
    while (runNext(now_)) {
    }
}

void VirtualMainQueue::advance(double seconds)
{
    const double until = now_ + seconds;
    while (runNext(until)) {
    }
    now_ = until;
}

} // namespace quorvel::test
