#pragma once

#include "DisplaySnapshots.h"
#include "FlowGuard.h"
#include "OverlayFlow.h"
#include "capture/overlay/OverlayPanel.h"
#include "capture/picker/WindowPickerController.h"

#include "core/LifeToken.h"
#include "core/Result.h"
#include "core/ScaledImage.h"
#include "platform/ScreenCaptureService.h"
#include "platform/TaskHandle.h"

#include <functional>

namespace quorvel {

struct Platform;

// The window capture: one click picks a window of another program, which is
// captured alone a moment later (once the picker is off the screen), with
// the drop shadow when the preference asks for it.
class WindowCapture {
public:
    using Deliver = DeliverImages;
    using ShowError = std::function<void(const Error&)>;

    // The pause between the click and the capture, for the overlay to leave the screen.
    static constexpr double kCaptureDelay = 0.15;

    WindowCapture(Platform& platform, Deliver deliver, ShowError showError);
    ~WindowCapture();

    void start(FlowTicketPtr ticket);

    WindowPickerController* windowPicker() const { return flow_.controller(); }
    void setInputGrab(InputGrab grab) { flow_.setInputGrab(std::move(grab)); }

private:
    void performWindowCapture(FlowTicketPtr ticket, const WindowInfo& window);

    Platform& platform_;
    Deliver deliver_;
    ShowError showError_;
    OverlayFlow<WindowPickerController> flow_;
    TaskHandle pending_;
    LifeToken life_;
};

} // namespace quorvel
