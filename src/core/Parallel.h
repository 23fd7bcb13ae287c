#pragma once

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace quorvel {

// Threads worth using for one large image job.
inline int workerCount(int cap = 16)
{
    return std::clamp(int(std::thread::hardware_concurrency()), 1, cap);
}

// Runs body(0 … count-1) at once, one thread each, the caller taking index 0.
template <typename F>
void parallelFor(int count, F&& body)
{
    if (count <= 1) {
        if (count == 1)
            body(0);
        return;
    }
    std::vector<std::thread> threads;
    threads.reserve(std::size_t(count - 1));
    for (int i = 1; i < count; ++i)
        threads.emplace_back([&body, i] { body(i); });
    body(0);
    for (auto& t : threads)
        t.join();
}

// Runs body(0 … count-1) on up to `threads` threads that each take the next
// index as they finish one, so uneven items do not leave threads idle.
template <typename F>
void parallelForEach(int count, int threads, F&& body)
{
    std::atomic<int> next{0};
    parallelFor(std::clamp(threads, 1, std::max(count, 1)), [&](int) {
        for (int i = next++; i < count; i = next++)
            body(i);
    });
}

} // namespace quorvel
