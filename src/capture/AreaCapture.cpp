#include "AreaCapture.h"

#include "CaptureGeometry.h"
#include "DisplaySnapshots.h"
#include "EncodedDelivery.h"
#include "capture/overlay/RegionSelectionController.h"

#include "platform/MainQueue.h"
#include "platform/Platform.h"
#include "platform/ScreenCaptureService.h"
#include "platform/Screens.h"

namespace quorvel {

AreaCapture::AreaCapture(Platform& platform, Deliver deliver, ShowError showError)
    : platform_(platform), deliver_(std::move(deliver)), showError_(std::move(showError))
{
}

AreaCapture::~AreaCapture()
{
    *alive_ = false;
    delete regionController_.data();
}

RegionSelectionController* AreaCapture::regionController() const
{
    return regionController_;
}

void AreaCapture::start(FlowTicketPtr ticket)
{
    std::weak_ptr<bool> alive = alive_;
    // Displays only: the area flow never looks at windows.
    DisplaySnapshots::takeForFlow(platform_.capture, platform_.screens.current(), ContentScope::displaysOnly,
                                  std::move(ticket), showError_,
                                  [this, alive](FlowTicketPtr flow, DisplaySnapshots::Taken taken) {
                                      if (!alive.expired())
                                          present(std::move(flow), std::move(taken.images));
                                  });
}

void AreaCapture::present(FlowTicketPtr ticket, SnapshotMap snapshots)
{
    std::weak_ptr<bool> alive = alive_;
    FlowTicket* flow = ticket.get();
    auto* controller = new RegionSelectionController(
        platform_.screens, platform_.workspace, platform_.mainQueue, snapshots, std::nullopt,
        [this, alive, ticket, snapshots](std::optional<RegionSelection> selection) mutable {
            if (alive.expired())
                return;
            if (regionController_)
                regionController_->deleteLater(); // its panel is still delivering the event that ended it
            regionController_ = nullptr;
            // The area comes from the frozen image; nothing is captured again.
            std::optional<Image> area;
            if (selection) {
                auto snapshot = snapshots.find(selection->screen.displayID);
                if (snapshot != snapshots.end())
                    area = CaptureGeometry::crop(snapshot->second, selection->rect, selection->screen);
            }
            if (!area) {
                ticket.reset();
                return;
            }
            deliverEncoded(platform_.mainQueue, ScaledImage{*area, selection->screen.scale, nullptr}, std::move(ticket),
                           deliver_);
        });
    if (grab_)
        controller->setInputGrab(grab_);
    regionController_ = controller;
    // However the flow ends, no grab and no overlay outlive it.
    QPointer<RegionSelectionController> weak(controller);
    flow->onEnd([weak] {
        if (weak)
            weak->finish(std::nullopt, std::nullopt);
    });
    controller->begin();
}

} // namespace quorvel
