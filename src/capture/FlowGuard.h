#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace quorvel {

class MainQueue;
class ScreenCaptureService;

// Proof that a capture flow is running. Whoever holds the last copy of the
// ticket holds the flow: when it goes (completion, cancel, error, or a
// callback that is simply dropped), the flow is over, its clean-ups run and
// the next command is accepted.
class FlowTicket {
public:
    ~FlowTicket();
    FlowTicket(const FlowTicket&) = delete;
    FlowTicket& operator=(const FlowTicket&) = delete;

    // Runs when the flow ends, in the reverse order of registration
    // (release grabs, close overlays …).
    void onEnd(std::function<void()> cleanup);

private:
    friend class FlowGuard;
    explicit FlowTicket(std::shared_ptr<bool> active) : active_(std::move(active)) {}
    std::shared_ptr<bool> active_;
    std::vector<std::function<void()>> cleanups_;
};

using FlowTicketPtr = std::shared_ptr<FlowTicket>;

// The guard every capture command passes: screen-capture access, one flow
// at a time, and the floating thumbnail taken off the screen first so that
// it is never part of a capture.
class FlowGuard {
public:
    // Takes the thumbnail off the screen if one is there; calls `gone` once
    // nothing of it is left on the screen (at once when there was none).
    using ThumbnailRemover = std::function<void(std::function<void()> gone)>;

    FlowGuard(ScreenCaptureService& capture, MainQueue& mainQueue);

    void setThumbnailRemover(ThumbnailRemover remover) { removeThumbnail_ = std::move(remover); }

    // False when the command is dropped (no access yet, or a flow is running).
    // Otherwise the flag is set now and `body` runs later on the main queue
    // with the flow's ticket.
    bool begin(std::function<void(FlowTicketPtr)> body);
    bool isActive() const { return *active_; }

    // Asks the capture service for access when there is none (both of the
    // program's backends always have it). True when capturing is allowed now.
    bool checkPermission();

private:
    ScreenCaptureService& capture_;
    MainQueue& mainQueue_;
    ThumbnailRemover removeThumbnail_;
    std::shared_ptr<bool> active_ = std::make_shared<bool>(false);
};

} // namespace quorvel
