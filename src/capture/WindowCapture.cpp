/*
 * Lets the user pick a window over frozen displays, waits a moment, then captures that window
 * alone and delivers it. The ticket moves from callback to callback, so the flow stays active
 * until a failure, a cancelled pick or the end of the delivery releases it. The steps after the
 * pick are tied to this object's life token, because they run later and use its members.
 */
#include "WindowCapture.h"

#include "WindowImageCapture.h"

#include "core/Preferences.h"
#include "platform/MainQueue.h"
#include "platform/Platform.h"
#include "platform/Screens.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>

namespace quorvel {

WindowCapture::WindowCapture(Platform& platform, Deliver deliver, ShowError showError)
    : platform_(platform),
      deliver_(std::move(deliver)),
      showError_(std::move(showError)),
      // The live screens cannot show through an overlay without a compositing
      // manager, so the picker lies on a picture of them taken just now.
      flow_(
          platform, ContentScope::displaysAndWindows, showError_,
          [this](const DisplaySnapshots::Taken& taken, WindowPickerController::Completion done) {
              // The overlay flow takes over this raw pointer and deletes it, after the choice or
              // in its own destructor.
              auto* picker = new WindowPickerController(platform_.screens, platform_.workspace, platform_.mainQueue,
                                                        taken.content, QCoreApplication::applicationPid(),
                                                        std::move(done), taken.images);
              picker->setPointerPositions(platform_.pointer);
              return picker;
          },
          [this](FlowTicketPtr ticket, WindowInfo window, const SnapshotMap&) {
              // The ticket waits inside the task, so no other capture can begin during the pause.
              // The handle is kept for the destructor to cancel.
              pending_ = platform_.mainQueue.schedule(
                  kCaptureDelay, life_.guard([this, ticket = std::move(ticket), window]() mutable {
                      performWindowCapture(std::move(ticket), window);
                  }));
          })
{
}

WindowCapture::~WindowCapture()
{
    // Cancelling covers only the pause; the token covers the capture's answer, which can still be
    // on its way afterwards.
    life_.end();
    pending_.cancel();
}

void WindowCapture::start(FlowTicketPtr ticket)
{
    const Capabilities can = platform_.capture.capabilities();
    if (!can.windowList || !can.windowCapture) {
        // Released before the alert, unlike a failed capture below, which holds its ticket until
        // the alert returns.
        ticket.reset();
        showError_(Error{"This desktop does not let programs capture a single window."});
        return;
    }
    flow_.start(std::move(ticket));
}

void WindowCapture::performWindowCapture(FlowTicketPtr ticket, const WindowInfo& window)
{
    // Read for each capture, so a changed preference applies from the next one.
    const bool withShadow = platform_.defaults.get(Preferences::windowShadow);
    WindowImageCapture::captureWindow(
        platform_.capture, platform_.mainQueue, platform_.screens.current(), window, withShadow,
        life_.guard([this, ticket = std::move(ticket)](Result<WindowImageCapture::Shot> captured) mutable {
            if (!captured) {
                showError_(captured.error());
                ticket.reset(); // only once the alert is answered
                return;
            }
            deliver_({ScaledImage{captured->image, captured->scale, nullptr}}, [ticket = std::move(ticket)] {});
        }));
}

} // namespace quorvel
