#pragma once

#include "platform/TaskHandle.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace quorvel {

class MainQueue;

// Paints overlay panels' first frames off the main thread, then calls back
// on it. The panels must outlive the painting: cancel() waits for painting
// under way, and painting not yet begun never begins.
class PrefillJob {
public:
    explicit PrefillJob(MainQueue& queue) : queue_(queue) {}
    ~PrefillJob() { cancel(); }
    PrefillJob(const PrefillJob&) = delete;
    PrefillJob& operator=(const PrefillJob&) = delete;

    // With nothing to paint, `done` runs at once.
    void start(std::vector<std::function<void()>> fills, std::function<void()> done);
    // `done` is then never called.
    void cancel();

private:
    struct State {
        std::mutex mutex;
        std::condition_variable idle;
        bool cancelled = false;
        bool painting = false;
    };
    MainQueue& queue_;
    std::shared_ptr<State> state_;
    TaskHandle handle_;
};

} // namespace quorvel
