#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace quorvel {

// Threads kept for the large image jobs, so that a capture does not start and
// end a thread per core each time it fans out: on some systems a thread costs
// more to start than a band of pixels takes to process.
class WorkerPool {
public:
    // The process's pool, its threads started on first use and kept.
    static WorkerPool& shared();

    explicit WorkerPool(int threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Runs body(0 … count-1), each index once, and returns when all have run.
    // The caller runs indices too, so a call made while the pool is busy, or
    // from inside a body, still finishes.
    void run(int count, const std::function<void(int)>& body);

private:
    struct Job;
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Job>> queue_; // one entry per index a worker may take
    bool stopping_ = false;
    int threads_ = 0;
};

} // namespace quorvel
