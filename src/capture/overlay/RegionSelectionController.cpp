#include "RegionSelectionController.h"

#include "RegionSelectionView.h"

#include <QCursor>

namespace quorvel {

RegionSelectionController::RegionSelectionController(Screens& screens, Workspace& workspace, MainQueue& queue,
                                                     SnapshotMap snapshots, std::optional<QString> hint,
                                                     Completion completion)
    : cursorPosition([] { return QPointF(QCursor::pos()); }),
      snapshots_(std::move(snapshots)),
      hint_(std::move(hint)),
      completion_(std::move(completion)),
      covers_(screens, workspace, queue)
{
}

RegionSelectionController::~RegionSelectionController()
{
    // Whatever the completion holds (the flow's ticket) goes while this object is whole.
    Completion dropped = std::move(completion_);
}

void RegionSelectionController::begin()
{
    auto cover = [this](const Screen& screen) -> OverlayCovers::Cover {
        auto snapshot = snapshots_.find(screen.displayID);
        if (snapshot == snapshots_.end())
            return {}; // attached after the snapshots were taken: nothing to select on
        auto* view = new RegionSelectionView(this, hint_, screen, OverlayPanel::pixmapOf(snapshot->second, screen.scale));
        return {view, [view](QImage& surface) { return view->prefill(surface); }};
    };
    const bool covered = covers_.begin(
        cover, [this] { return cursorPosition(); },
        [this](bool holdsInput) {
            if (!holdsInput)
                cancel();
        });
    if (!covered)
        cancel();
}

RegionSelectionView* RegionSelectionController::viewAt(QPointF point) const
{
    for (const QPointer<OverlayPanel>& panel : covers_.panels())
        if (panel && QRectF(panel->placement()).contains(point))
            return static_cast<RegionSelectionView*>(panel->contentView());
    return nullptr;
}

void RegionSelectionController::mousePressed(QPointF global)
{
    if (isFinished())
        return;
    dragging_ = viewAt(global);
    if (dragging_)
        dragging_->mouseDown(OverlayPanel::fromGlobal(dragging_, global));
}

void RegionSelectionController::mouseMoved(QPointF global)
{
    if (!isFinished() && dragging_)
        dragging_->mouseDragged(OverlayPanel::fromGlobal(dragging_, global));
}

void RegionSelectionController::mouseReleased(QPointF global)
{
    if (isFinished() || !dragging_)
        return;
    RegionSelectionView* view = dragging_;
    dragging_ = nullptr;
    view->mouseUp(OverlayPanel::fromGlobal(view, global));
}

void RegionSelectionController::finish(std::optional<Rect> rect, std::optional<Screen> screen)
{
    if (!covers_.close())
        return;
    Completion done = std::move(completion_);
    completion_ = nullptr;
    if (!done)
        return;
    if (rect && screen && isSelection(*rect))
        done(RegionSelection{*rect, *screen});
    else
        done(std::nullopt);
}

} // namespace quorvel
