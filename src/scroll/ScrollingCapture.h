#pragma once

#include "capture/DisplaySnapshots.h"
#include "capture/FlowGuard.h"
#include "capture/OverlayFlow.h"
#include "capture/overlay/OverlayPanel.h"
#include "capture/overlay/RegionSelectionController.h"
#include "core/LifeToken.h"
#include "core/Result.h"
#include "core/ScaledImage.h"

#include <functional>
#include <memory>

namespace quorvel {

class ScrollCaptureController;
struct Platform;

// The scrolling capture flow: the frozen screens to select the visible part
// on, then a session that captures it live while the user scrolls.
class ScrollingCapture {
public:
    using ShowError = std::function<void(const Error&)>;

    static constexpr double kSessionDelay = 0.15; // the overlay is gone before the first frame
    static constexpr int kMinHeightPixels = 120;

    ScrollingCapture(Platform& platform, DeliverImages deliver, ShowError showError);
    ~ScrollingCapture();

    // A second Control-Shift-4 during a session acts as Done; true when a
    // session was there to take it.
    bool finishRunningSession();
    void start(FlowTicketPtr ticket) { flow_.start(std::move(ticket)); }

    void setInputGrab(InputGrab grab) { flow_.setInputGrab(std::move(grab)); }
    RegionSelectionController* regionController() const { return flow_.controller(); }
    ScrollCaptureController* session() const { return session_.get(); }

private:
    void selected(FlowTicketPtr ticket, const RegionSelection& selection);
    void beginSession(FlowTicketPtr ticket, Rect rect, Screen screen);

    Platform& platform_;
    DeliverImages deliver_;
    OverlayFlow<RegionSelectionController> flow_;
    std::unique_ptr<ScrollCaptureController> session_;
    LifeToken life_;
};

} // namespace quorvel
