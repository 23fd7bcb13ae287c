/*
 * Wires the area capture onto OverlayFlow with two callbacks: one turns the frozen display images
 * into a selection overlay, the other receives the finished selection together with those images.
 * The ticket travels through the second callback into the delivery, so whoever holds it last
 * decides when the flow is over.
 */
#include "AreaCapture.h"

#include "CaptureGeometry.h"

#include "platform/MainQueue.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

namespace quorvel {

AreaCapture::AreaCapture(Platform& platform, Deliver deliver, ShowError showError)
    : platform_(platform),
      deliver_(std::move(deliver)),
      // Displays only: the area flow never looks at windows.
      flow_(
          platform, ContentScope::displaysOnly, std::move(showError),
          [this](const DisplaySnapshots::Taken& taken, RegionSelectionController::Completion done) {
              auto* selection = new RegionSelectionController(platform_.screens, platform_.workspace,
                                                              platform_.mainQueue, taken.images, std::nullopt,
                                                              std::move(done));
              selection->setMagnifierAlwaysShown(platform_.defaults.get(Preferences::alwaysShowMagnifier));
              selection->setPointerPositions(platform_.pointer);
              return selection;
          },
          [this](FlowTicketPtr ticket, RegionSelection selection, const SnapshotMap& snapshots) {
              deliverArea(std::move(ticket), selection, snapshots);
          })
{
}

void AreaCapture::deliverArea(FlowTicketPtr ticket, const RegionSelection& selection, const SnapshotMap& snapshots)
{
    // The area comes from the frozen image; nothing is captured again.
    std::optional<Image> area;
    // The selection names its display; when no frozen image is stored for it, the area stays empty
    // and leaves the same way as a crop under one pixel.
    auto snapshot = snapshots.find(selection.screen.displayID);
    if (snapshot != snapshots.end())
        area = CaptureGeometry::crop(snapshot->second, selection.rect, selection.screen);
    if (!area)
        return; // the ticket goes: the flow is over
    // The empty callback exists to own the ticket: the flow lasts until the receiver lets go of
    // it.
    deliver_({ScaledImage{*area, selection.screen.scale, nullptr}}, [ticket = std::move(ticket)] {});
}

} // namespace quorvel
