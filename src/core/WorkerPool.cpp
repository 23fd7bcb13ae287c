/*
 * Spreads the indices of a job over detached threads and the calling thread. run() queues one
 * entry per index it offers, and a worker takes an entry, runs at most one index and goes back to
 * waiting. The caller runs index 0, then whatever is still untaken, and blocks only for indices
 * that workers have already begun.
 */
#include "WorkerPool.h"

#include "Parallel.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace quorvel {

struct WorkerPool::Job {
    const std::function<void(int)>* body;
    int count;
    std::atomic<int> next{1}; // index 0 is the caller's
    std::mutex mutex;
    std::condition_variable finished;
    int done = 0;

    // Runs the indices still untaken; false once none are left.
    bool runOne()
    {
        const int i = next.fetch_add(1);
        if (i >= count)
            return false;
        (*body)(i);
        std::lock_guard lock(mutex);
        // Index 0 is not counted, so a job of 4 is finished at 3.
        if (++done == count - 1)
            finished.notify_all();
        return true;
    }
};

WorkerPool& WorkerPool::shared()
{
    static WorkerPool* pool = new WorkerPool(workerCount() - 1);
    return *pool; // lives as long as the process: its threads may be waiting when it exits
}

WorkerPool::WorkerPool(int threads) : threads_(std::max(threads, 0))
{
    for (int i = 0; i < threads_; ++i)
        std::thread([this] { work(); }).detach();
}

WorkerPool::~WorkerPool()
{
    std::unique_lock lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
    wake_.wait(lock, [this] { return threads_ == 0; });
}

void WorkerPool::work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_)
            break;
        std::shared_ptr<Job> job = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        // A late worker may get here after run() has returned: its share keeps the job alive, and
        // finding no index left it never touches the body.
        job->runOne();
        job.reset();
        lock.lock();
    }
    // Notified with the mutex held, so the destructor cannot go on until this thread lets go of
    // the pool.
    if (--threads_ == 0)
        wake_.notify_all();
}

void WorkerPool::run(int count, const std::function<void(int)>& body)
{
    if (count <= 0)
        return;
    if (count == 1) {
        body(0);
        return;
    }
    auto job = std::make_shared<Job>();
    job->body = &body;
    job->count = count;
    int offered = 0;
    {
        std::lock_guard lock(mutex_);
        // With 10 indices and 3 threads, 3 entries are queued and the caller runs at least 7.
        offered = std::min(count - 1, threads_);
        for (int i = 0; i < offered; ++i)
            queue_.push_back(job);
    }
    if (offered > 0)
        wake_.notify_all();
    body(0);
    while (job->runOne()) {
    }
    std::unique_lock lock(job->mutex);
    job->finished.wait(lock, [&] { return job->done == count - 1; });
}

} // namespace quorvel
