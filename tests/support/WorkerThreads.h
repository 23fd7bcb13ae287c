#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvel::test {

// Real threads for the test queue's background work. Plain standard threads
// rather than Qt's pool: ThreadSanitizer sees their locks, and Qt's it cannot.
class WorkerThreads {
public:
    explicit WorkerThreads(int count);
    // Runs what is still queued, then joins.
    ~WorkerThreads();
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    void start(std::function<void()> job);

private:
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace quorvel::test
