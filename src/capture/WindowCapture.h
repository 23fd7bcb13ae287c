#pragma once

#include "DisplaySnapshots.h"
#include "FlowGuard.h"
#include "capture/overlay/OverlayPanel.h"

#include "core/Result.h"
#include "core/ScaledImage.h"
#include "platform/ScreenCaptureService.h"
#include "platform/TaskHandle.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

namespace quorvel {

struct Platform;
class WindowPickerController;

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

    WindowPickerController* windowPicker() const;
    void setInputGrab(InputGrab grab) { grab_ = std::move(grab); }

private:
    void present(FlowTicketPtr ticket, const ShareableContent& content, SnapshotMap backdrops);
    void performWindowCapture(FlowTicketPtr ticket, const WindowInfo& window);

    Platform& platform_;
    Deliver deliver_;
    ShowError showError_;
    InputGrab grab_;
    QPointer<WindowPickerController> windowPicker_;
    TaskHandle pending_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace quorvel
