/*
 * Runs main-queue tasks on the test's thread, in order of due time on a virtual clock. Background
 * work either becomes an ordinary task here or goes to the worker threads, which post its
 * completion back into the same list. `mutex_` guards the list, the clock and the count of running
 * jobs, and it is released while a task runs, so tasks may queue more.
 */
#include "VirtualMainQueue.h"

#include "WorkerThreads.h"

#include <algorithm>

namespace quorvel::test {

namespace {
// The queue whose background work the calling thread is running.
thread_local const VirtualMainQueue* runningWorkOf = nullptr;
} // namespace

// Defined here, where WorkerThreads is a complete type; the header only declares it, which is not
// enough to destroy the unique_ptr member.
VirtualMainQueue::VirtualMainQueue() = default;

VirtualMainQueue::~VirtualMainQueue()
{
    // As the real queue, the workers are let finish before anything goes;
    // what they leave is released here, on the test's thread.
    workers_.reset();
}

void VirtualMainQueue::post(double due, std::function<void()> task, bool background)
{
    std::lock_guard lock(mutex_);
    // `due` comes in as a delay and is stored as a time on the clock; the counter keeps tasks with
    // the same time in posting order.
    tasks_.push_back({now_ + due, counter_++, std::move(task), background});
}

void VirtualMainQueue::async(std::function<void()> task)
{
    post(0, std::move(task));
}

void VirtualMainQueue::asyncAfter(double seconds, std::function<void()> task)
{
    post(seconds, std::move(task));
}

void VirtualMainQueue::useWorkerThreads(int threads)
{
    workers_ = std::make_unique<WorkerThreads>(threads);
}

void VirtualMainQueue::runInBackground(std::function<void()> work, std::function<void()> done)
{
    if (workers_) {
        workOnThread(std::move(work), std::move(done));
        return;
    }
    auto run = [this, work = std::move(work), done = std::move(done)]() mutable {
        runningWorkOf = this;
        work();
        runningWorkOf = nullptr;
        if (!mainThreadStopped_)
            async(std::move(done));
    };
    post(0, std::move(run), true);
}

void VirtualMainQueue::workOnThread(std::function<void()> work, std::function<void()> done)
{
    {
        // Counted before the job is handed over, so `runNext` cannot take the workers for idle
        // while it still waits for a thread.
        std::lock_guard lock(mutex_);
        ++working_;
    }
    workers_->start([this, work = std::move(work), done = std::move(done)]() mutable {
        runningWorkOf = this;
        work();
        runningWorkOf = nullptr;
        // The work goes back with its answer, to end on the test's thread.
        std::function<void()> completion = [work = std::move(work), done = std::move(done)] { done(); };
        {
            // The completion is stored and the count lowered under one lock, so a waiter that
            // finds the workers idle also finds what they posted.
            std::lock_guard lock(mutex_);
            if (mainThreadStopped_)
                dropped_.push_back(std::move(completion));
            else
                tasks_.push_back({now_, counter_++, std::move(completion)});
            --working_;
        }
        workersDone_.notify_all();
    });
}

void VirtualMainQueue::runWorkersOnly()
{
    std::unique_lock lock(mutex_);
    mainThreadStopped_ = true;
    if (workers_) {
        workersDone_.wait(lock, [this] { return working_ == 0; });
        std::vector<std::function<void()>> dropped = std::move(dropped_);
        dropped_.clear();
        // Locals are destroyed in reverse order, so without this `dropped` would go while the
        // mutex is still held, and a captured object calling back into the queue would deadlock.
        lock.unlock();
        return; // `dropped` goes here, on the test's thread
    }
    for (;;) {
        // The search starts over each round, because the task just run may have changed the list
        // while the lock was released.
        const auto it = std::find_if(tasks_.begin(), tasks_.end(), [](const Task& t) { return t.background; });
        if (it == tasks_.end())
            return;
        Task task = std::move(*it);
        tasks_.erase(it);
        lock.unlock();
        task.run();
        lock.lock();
    }
}

bool VirtualMainQueue::runNext(double until)
{
    std::unique_lock lock(mutex_);
    for (;;) {
        auto it = std::min_element(tasks_.begin(), tasks_.end(), [](const Task& a, const Task& b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        // The margin absorbs rounding: within `advance(0.3)`, a task run at 0.1 that posts another
        // 0.2 later makes it due a hair above 0.3, and it still runs.
        const bool due = it != tasks_.end() && it->due <= until + 1e-9;
        // What is due now runs while the workers work; the clock waits for them.
        if (due && (it->due <= now_ + 1e-9 || working_ == 0)) {
            Task task = std::move(*it);
            tasks_.erase(it);
            now_ = std::max(now_, task.due);
            lock.unlock();
            task.run();
            return true;
        }
        if (working_ == 0)
            return false;
        // After a wake-up the earliest task is looked for again, since a finished job may have
        // posted one that is due sooner.
        workersDone_.wait(lock);
    }
}

void VirtualMainQueue::drain()
{
    while (runNext(now())) {
    }
}

void VirtualMainQueue::advance(double seconds)
{
    // The end is fixed first, because running tasks moves the clock; it is set at the end even if
    // the last task was due earlier.
    const double until = now() + seconds;
    while (runNext(until)) {
    }
    std::lock_guard lock(mutex_);
    now_ = until;
}

double VirtualMainQueue::now() const
{
    std::lock_guard lock(mutex_);
    return now_;
}

std::size_t VirtualMainQueue::pending() const
{
    std::lock_guard lock(mutex_);
    return tasks_.size() + std::size_t(working_);
}

bool VirtualMainQueue::inBackground() const
{
    return runningWorkOf == this;
}

} // namespace quorvel::test
