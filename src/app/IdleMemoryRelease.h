#pragma once

#include "platform/TaskHandle.h"

#include <functional>

namespace quorvel {

class MainQueue;

// How a program that runs all day holds its memory: large blocks are mapped
// apart so that freeing them gives them back, and a while after the last
// capture flow the kept buffers of every layer are released.
class IdleMemoryRelease {
public:
    // `onMainThread` lets the main thread's owners drop what they keep (the
    // capture service's caches, the last capture); the rest runs on a worker.
    IdleMemoryRelease(MainQueue& queue, std::function<void()> onMainThread);
    ~IdleMemoryRelease();
    IdleMemoryRelease(const IdleMemoryRelease&) = delete;
    IdleMemoryRelease& operator=(const IdleMemoryRelease&) = delete;

    // Starts the wait again: the release comes kDelay seconds after the last call,
    // made by every delivery and by every flow that ends, a cancelled one too.
    void afterActivity();

    static constexpr double kDelay = 30.0;

private:
    MainQueue& queue_;
    std::function<void()> onMainThread_;
    TaskHandle pending_;
};

} // namespace quorvel
