/*
 * Takes a scrolling capture from region selection to delivered image. The overlay flow yields a
 * region; if it is tall enough, a session starts on it after a short delay, and the image it
 * completes with goes to the deliver callback. The flow ticket is handed along through these
 * callbacks and dropped where the capture stops early.
 */
#include "ScrollingCapture.h"

#include "ScrollCaptureController.h"

#include "platform/AlertPresenter.h"
#include "platform/MainQueue.h"
#include "platform/Platform.h"
#include "platform/ScreenCaptureService.h"
#include "platform/Screens.h"

namespace quorvel {

ScrollingCapture::ScrollingCapture(Platform& platform, DeliverImages deliver, ShowError showError)
    : platform_(platform),
      deliver_(std::move(deliver)),
      // The snapshots are only the overlay's frozen background; frames are captured live.
      flow_(
          platform, ContentScope::displaysOnly, std::move(showError),
          [this](const DisplaySnapshots::Taken& taken, RegionSelectionController::Completion done) {
              auto* selection = new RegionSelectionController(
                  platform_.screens, platform_.workspace, platform_.mainQueue, taken.images,
                  QStringLiteral("Select only the visible part \u2014 you'll scroll through the rest afterwards"),
                  std::move(done));
              selection->setPointerPositions(platform_.pointer);
              return selection;
          },
          [this](FlowTicketPtr ticket, RegionSelection selection, const SnapshotMap&) {
              selected(std::move(ticket), selection);
          })
{
}

ScrollingCapture::~ScrollingCapture()
{
    // Guarded callbacks capture this, so the token ends before any member is destroyed.
    life_.end();
}

bool ScrollingCapture::finishRunningSession()
{
    if (!session_)
        return false;
    // The session stays set until its completion's queued reset runs, so a finished one can still
    // be found here.
    session_->doneTapped(); // nothing when it has already finished
    return true;
}

void ScrollingCapture::selected(FlowTicketPtr ticket, const RegionSelection& selection)
{
    // Height in pixels, not points: at scale 2, 59 points give 118 and are refused, 60 give 120
    // and pass.
    if (selection.rect.height * selection.screen.scale < kMinHeightPixels) {
        ticket.reset();
        showAlert(platform_.workspace, platform_.alerts, QStringLiteral("Selection Too Short"),
                  QStringLiteral("Select a taller area for a scrolling capture."));
        return;
    }
    // The closure owns the ticket, keeping it held through the delay.
    platform_.mainQueue.asyncAfter(kSessionDelay,
                                   life_.guard([this, ticket = std::move(ticket), chosen = selection]() mutable {
                                       beginSession(std::move(ticket), chosen.rect, chosen.screen);
                                   }));
}

void ScrollingCapture::beginSession(FlowTicketPtr ticket, Rect rect, Screen screen)
{
    const double scale = screen.scale;
    session_ = std::make_unique<ScrollCaptureController>(
        platform_, rect, screen, life_.guard([this, ticket, scale](std::optional<Image> image) mutable {
            // The controller is done with itself once its completion runs.
            platform_.mainQueue.async(life_.guard([this] { session_.reset(); }));
            if (!image) {
                ticket.reset();
                return;
            }
            // The empty callback exists to own the ticket, which is held until the receiver lets
            // go of that callback.
            deliver_({ScaledImage{*image, scale, nullptr}}, [ticket = std::move(ticket)] {});
        }));
    session_->showHUD();
    session_->begin();
}

} // namespace quorvel
