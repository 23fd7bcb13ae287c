#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace quorvel {

// The signals a session's end sends (SIGTERM, SIGHUP, and SIGINT from a
// terminal), turned into a call on the main thread's event loop, so the
// program can end in order instead of in the middle of a write.
class TerminationSignals {
public:
    // One instance per process; `onSignal` runs on the main thread, once per signal.
    explicit TerminationSignals(std::function<void()> onSignal);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    bool installed() const { return notifier_ != nullptr; }

private:
    std::function<void()> onSignal_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace quorvel
