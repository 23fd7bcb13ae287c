#pragma once

#include "DisplaySnapshots.h"
#include "FlowGuard.h"
#include "OverlayFlow.h"
#include "capture/overlay/OverlayPanel.h"
#include "capture/overlay/RegionSelectionController.h"

#include "core/Result.h"
#include "core/ScaledImage.h"

#include <functional>

namespace quorvel {

struct Platform;

// The area capture: every display frozen, a rectangle dragged on one of
// them, that rectangle cut from the frozen image of its own display.
class AreaCapture {
public:
    using Deliver = DeliverImages;
    using ShowError = std::function<void(const Error&)>;

    AreaCapture(Platform& platform, Deliver deliver, ShowError showError);

    // Runs the flow; it ends (the ticket goes) when the area is delivered,
    // cancelled, or cannot be had.
    void start(FlowTicketPtr ticket) { flow_.start(std::move(ticket)); }

    // The overlay while it is on the screen.
    RegionSelectionController* regionController() const { return flow_.controller(); }
    void setInputGrab(InputGrab grab) { flow_.setInputGrab(std::move(grab)); }

private:
    void deliverArea(FlowTicketPtr ticket, const RegionSelection& selection, const SnapshotMap& snapshots);

    Platform& platform_;
    Deliver deliver_;
    OverlayFlow<RegionSelectionController> flow_;
};

} // namespace quorvel
