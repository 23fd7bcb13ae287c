#pragma once

#include "WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include <sched.h>

namespace quorvel {

// The processors this process may run on: its affinity mask, which a
// `taskset` or a container's CPU set narrows, not the machine's count.
inline int usableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1, int(std::thread::hardware_concurrency()));
}

// Threads worth using for one large image job. Up to the thirteen measured
// each still pays: eight to thirteen take a 4K encoding from 38 to 28 ms for
// 6 ms more of processor time.
inline int workerCount(int cap = 16)
{
    static const int usable = usableProcessors();
    return std::clamp(usable, 1, cap);
}

// Runs body(0 … count-1) side by side, on the shared pool's threads and the
// caller's, and returns when all have run.
template <typename F>
void parallelFor(int count, F&& body)
{
    if (count <= 1) {
        if (count == 1)
            body(0);
        return;
    }
    // A body that throws ends the program, as a throw on a thread of its own would.
    WorkerPool::shared().run(count, [&body](int i) noexcept { body(i); });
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
