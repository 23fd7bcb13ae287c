#pragma once

#include "platform/TaskHandle.h"

#include <functional>

namespace quorvel {

class MainQueue;

// Ends the program without cutting a capture short: told to end (the Quit
// item, or the session ending with a signal), it waits until nothing is busy
// (a flow running, a delivery's files not yet on the disk), but never longer
// than a session manager lets a program take, and then quits.
class SessionEnd {
public:
    static constexpr double kBoundSeconds = 3.0;

    SessionEnd(MainQueue& queue, std::function<bool()> busy, std::function<void()> quit);
    ~SessionEnd();
    SessionEnd(const SessionEnd&) = delete;
    SessionEnd& operator=(const SessionEnd&) = delete;

    // Asking again while ending changes nothing.
    void begin();
    bool ending() const { return ending_; }

private:
    static constexpr double kPollSeconds = 0.02;
    void check();

    MainQueue& queue_;
    std::function<bool()> busy_;
    std::function<void()> quit_;
    bool ending_ = false;
    double waited_ = 0;
    TaskHandle next_;
};

} // namespace quorvel
