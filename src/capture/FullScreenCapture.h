#pragma once

#include "FlowGuard.h"

#include "core/Result.h"
#include "core/ScaledImage.h"

#include <functional>
#include <vector>

namespace quorvel {

struct Platform;

// Captures every display, one after another, and encodes each PNG on the
// queue's workers; the result goes to `deliver`, a failure to `showError`.
class FullScreenCapture {
public:
    using Deliver = DeliverImages;
    using ShowError = std::function<void(const Error&)>;

    FullScreenCapture(Platform& platform, Deliver deliver, ShowError showError);

    // Runs the flow; it ends (the ticket goes) once delivered or failed.
    void start(FlowTicketPtr ticket);

private:
    Platform& platform_;
    Deliver deliver_;
    ShowError showError_;
};

} // namespace quorvel
