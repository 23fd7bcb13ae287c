#pragma once

#include "DisplaySnapshots.h"
#include "FlowGuard.h"
#include "capture/overlay/OverlayPanel.h"

#include "core/Result.h"
#include "core/ScaledImage.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

namespace quorvel {

struct Platform;
class RegionSelectionController;

// The area capture: every display frozen, a rectangle dragged on one of
// them, that rectangle cut from the frozen image of its own display.
class AreaCapture {
public:
    using Deliver = DeliverImages;
    using ShowError = std::function<void(const Error&)>;

    AreaCapture(Platform& platform, Deliver deliver, ShowError showError);
    ~AreaCapture();

    // Runs the flow; it ends (the ticket goes) when the area is delivered,
    // cancelled, or cannot be had.
    void start(FlowTicketPtr ticket);

    // The overlay while it is on the screen.
    RegionSelectionController* regionController() const;
    void setInputGrab(InputGrab grab) { grab_ = std::move(grab); }

private:
    void present(FlowTicketPtr ticket, SnapshotMap snapshots);

    Platform& platform_;
    Deliver deliver_;
    ShowError showError_;
    InputGrab grab_;
    QPointer<RegionSelectionController> regionController_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace quorvel
