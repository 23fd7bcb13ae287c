#pragma once

#include "capture/DisplaySnapshots.h"
#include "capture/FlowGuard.h"
#include "capture/overlay/OverlayPanel.h"
#include "capture/overlay/RegionSelectionController.h"
#include "core/Result.h"
#include "core/ScaledImage.h"

#include <QPointer>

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
    void start(FlowTicketPtr ticket);

    void setInputGrab(InputGrab grab) { grab_ = std::move(grab); }
    RegionSelectionController* regionController() const { return regionController_; }
    ScrollCaptureController* session() const { return session_.get(); }

private:
    void select(FlowTicketPtr ticket, SnapshotMap snapshots);
    void beginSession(FlowTicketPtr ticket, Rect rect, Screen screen);

    Platform& platform_;
    DeliverImages deliver_;
    ShowError showError_;
    InputGrab grab_;
    QPointer<RegionSelectionController> regionController_;
    std::unique_ptr<ScrollCaptureController> session_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace quorvel
