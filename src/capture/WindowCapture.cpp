#include "WindowCapture.h"

#include "WindowImageCapture.h"
#include "EncodedDelivery.h"
#include "capture/picker/WindowPickerController.h"

#include "core/Preferences.h"
#include "platform/MainQueue.h"
#include "platform/Platform.h"
#include "platform/Screens.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>

namespace quorvel {

WindowCapture::WindowCapture(Platform& platform, Deliver deliver, ShowError showError)
    : platform_(platform), deliver_(std::move(deliver)), showError_(std::move(showError))
{
}

WindowCapture::~WindowCapture()
{
    *alive_ = false;
    pending_.cancel();
    delete windowPicker_.data();
}

WindowPickerController* WindowCapture::windowPicker() const
{
    return windowPicker_;
}

void WindowCapture::start(FlowTicketPtr ticket)
{
    const Capabilities can = platform_.capture.capabilities();
    if (!can.windowList || !can.windowCapture) {
        ticket.reset();
        showError_(Error{"This desktop does not let programs capture a single window."});
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    // The live screens cannot show through an overlay without a compositing
    // manager, so the picker lies on a picture of them taken just now.
    DisplaySnapshots::takeForFlow(platform_.capture, platform_.screens.current(), ContentScope::displaysAndWindows,
                                  std::move(ticket), showError_,
                                  [this, alive](FlowTicketPtr flow, DisplaySnapshots::Taken taken) {
                                      if (!alive.expired())
                                          present(std::move(flow), taken.content, std::move(taken.images));
                                  });
}

void WindowCapture::present(FlowTicketPtr ticket, const ShareableContent& content, SnapshotMap backdrops)
{
    std::weak_ptr<bool> alive = alive_;
    FlowTicket* flow = ticket.get();
    auto* picker = new WindowPickerController(
        platform_.screens, platform_.workspace, platform_.mainQueue, content, QCoreApplication::applicationPid(),
        [this, alive, ticket](std::optional<WindowInfo> window) mutable {
            if (alive.expired())
                return;
            if (windowPicker_)
                windowPicker_->deleteLater(); // the click that ended it is still being delivered
            windowPicker_ = nullptr;
            if (!window) {
                ticket.reset();
                return;
            }
            pending_ = platform_.mainQueue.schedule(
                kCaptureDelay, [this, alive, ticket = std::move(ticket), window = *window]() mutable {
                    if (!alive.expired())
                        performWindowCapture(std::move(ticket), window);
                });
        },
        std::move(backdrops));
    if (grab_)
        picker->setInputGrab(grab_);
    windowPicker_ = picker;
    QPointer<WindowPickerController> weak(picker);
    flow->onEnd([weak] {
        if (weak)
            weak->finish(std::nullopt);
    });
    picker->begin();
}

void WindowCapture::performWindowCapture(FlowTicketPtr ticket, const WindowInfo& window)
{
    std::weak_ptr<bool> alive = alive_;
    const bool withShadow = platform_.defaults.get(Preferences::windowShadow);
    WindowImageCapture::captureWindow(
        platform_.capture, platform_.mainQueue, platform_.screens.current(), window, withShadow,
        [this, alive, ticket = std::move(ticket)](Result<WindowImageCapture::Shot> captured) mutable {
            if (alive.expired())
                return;
            if (!captured) {
                showError_(captured.error());
                ticket.reset(); // only once the alert is answered
                return;
            }
            deliverEncoded(platform_.mainQueue, ScaledImage{captured->image, captured->scale, nullptr},
                           std::move(ticket), deliver_);
        });
}

} // namespace quorvel
