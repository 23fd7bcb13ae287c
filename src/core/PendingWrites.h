#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace quorvel {

// Counts the deliveries whose files are still being written, so that a
// program told to end can let them reach the disk first. Safe from any thread.
class PendingWrites {
public:
    void begin();
    void end();
    int count() const;
    // Waits until nothing is being written, at most `bound`; true when nothing is.
    bool waitUntilDone(std::chrono::milliseconds bound) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable idle_;
    int count_ = 0;
};

} // namespace quorvel
