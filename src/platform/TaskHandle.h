#pragma once

#include <memory>

namespace quorvel {

// A scheduled piece of work that can be called off before it runs. Copies
// share one state, so whoever holds a copy can cancel it.
class TaskHandle {
public:
    void cancel() { state_->cancelled = true; }
    bool isCancelled() const { return state_->cancelled; }
    // True once the work has run (or was skipped because it was cancelled).
    bool isFinished() const { return state_->finished; }

private:
    friend class MainQueue;
    struct State {
        bool cancelled = false;
        bool finished = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace quorvel
