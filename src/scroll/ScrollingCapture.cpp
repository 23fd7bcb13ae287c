#include "ScrollingCapture.h"

#include "ScrollCaptureController.h"

#include "capture/EncodedDelivery.h"
#include "platform/AlertPresenter.h"
#include "platform/MainQueue.h"
#include "platform/Platform.h"
#include "platform/ScreenCaptureService.h"
#include "platform/Screens.h"

namespace quorvel {

ScrollingCapture::ScrollingCapture(Platform& platform, DeliverImages deliver, ShowError showError)
    : platform_(platform), deliver_(std::move(deliver)), showError_(std::move(showError))
{
}

ScrollingCapture::~ScrollingCapture()
{
    *alive_ = false;
    delete regionController_.data();
}

bool ScrollingCapture::finishRunningSession()
{
    if (!session_)
        return false;
    session_->doneTapped(); // nothing when it has already finished
    return true;
}

void ScrollingCapture::start(FlowTicketPtr ticket)
{
    std::weak_ptr<bool> alive = alive_;
    DisplaySnapshots::takeForFlow(platform_.capture, platform_.screens.current(), ContentScope::displaysOnly,
                                  std::move(ticket), showError_,
                                  [this, alive](FlowTicketPtr flow, DisplaySnapshots::Taken taken) {
                                      if (!alive.expired())
                                          select(std::move(flow), std::move(taken.images));
                                  });
}

void ScrollingCapture::select(FlowTicketPtr ticket, SnapshotMap snapshots)
{
    std::weak_ptr<bool> alive = alive_;
    FlowTicket* flow = ticket.get();
    // The snapshots are only the overlay's frozen background; frames are captured live.
    auto* controller = new RegionSelectionController(
        platform_.screens, platform_.workspace, platform_.mainQueue, std::move(snapshots),
        QStringLiteral("Select only the visible part \u2014 you'll scroll through the rest afterwards"),
        [this, alive, ticket](std::optional<RegionSelection> selection) mutable {
            if (alive.expired())
                return;
            if (regionController_)
                regionController_->deleteLater();
            regionController_ = nullptr;
            if (!selection) {
                ticket.reset();
                return;
            }
            if (selection->rect.height * selection->screen.scale < kMinHeightPixels) {
                ticket.reset();
                showAlert(platform_.workspace, platform_.alerts, QStringLiteral("Selection Too Short"),
                          QStringLiteral("Select a taller area for a scrolling capture."));
                return;
            }
            const RegionSelection chosen = *selection;
            platform_.mainQueue.asyncAfter(kSessionDelay, [this, alive, ticket = std::move(ticket), chosen]() mutable {
                if (!alive.expired())
                    beginSession(std::move(ticket), chosen.rect, chosen.screen);
            });
        });
    if (grab_)
        controller->setInputGrab(grab_);
    regionController_ = controller;
    QPointer<RegionSelectionController> weak(controller);
    flow->onEnd([weak] {
        if (weak)
            weak->finish(std::nullopt, std::nullopt);
    });
    controller->begin();
}

void ScrollingCapture::beginSession(FlowTicketPtr ticket, Rect rect, Screen screen)
{
    std::weak_ptr<bool> alive = alive_;
    const double scale = screen.scale;
    session_ = std::make_unique<ScrollCaptureController>(
        platform_, rect, screen, [this, alive, ticket, scale](std::optional<Image> image) mutable {
            if (alive.expired())
                return;
            // The controller is done with itself once its completion runs.
            platform_.mainQueue.async([this, alive] {
                if (!alive.expired())
                    session_.reset();
            });
            if (!image) {
                ticket.reset();
                return;
            }
            deliverEncoded(platform_.mainQueue, ScaledImage{*image, scale, nullptr}, std::move(ticket), deliver_);
        });
    session_->showHUD();
    session_->begin();
}

} // namespace quorvel
