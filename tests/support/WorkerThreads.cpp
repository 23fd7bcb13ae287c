/*
 * Runs jobs from one shared list, first in, first out, on a fixed set of threads. Stopping does
 * not discard jobs: a thread leaves its loop only once stopping is set and the list is empty.
 */
#include "WorkerThreads.h"

namespace quorvel::test {

WorkerThreads::WorkerThreads(int count)
{
    for (int i = 0; i < count; ++i)
        threads_.emplace_back([this] { work(); });
}

WorkerThreads::~WorkerThreads()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

void WorkerThreads::start(std::function<void()> job)
{
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void WorkerThreads::work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty())
            return;
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job();
        // Releases the job's captures before the lock is taken again, so their destructors do not
        // run under it.
        job = {};
        lock.lock();
    }
}

} // namespace quorvel::test
