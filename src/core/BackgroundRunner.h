#pragma once

#include <functional>

namespace quorvel {

// The way off the main thread for blocking work, as the layers below the
// platform see it.
class BackgroundRunner {
public:
    virtual ~BackgroundRunner() = default;
    // Runs `work` on a worker thread, then `done` back on the main thread.
    // Both are released on the main thread, so what they hold (a flow's
    // ticket, say) never ends on a worker.
    virtual void runInBackground(std::function<void()> work, std::function<void()> done) = 0;
};

} // namespace quorvel
