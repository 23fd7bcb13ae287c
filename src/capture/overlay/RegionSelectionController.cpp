#include "RegionSelectionController.h"

#include "RegionSelectionView.h"
#include "platform/Workspace.h"

#include <QCursor>

namespace quorvel {

RegionSelectionController::RegionSelectionController(Screens& screens, Workspace& workspace, MainQueue& queue,
                                                     SnapshotMap snapshots, std::optional<QString> hint,
                                                     Completion completion)
    : cursorPosition([] { return QPointF(QCursor::pos()); }),
      screens_(screens),
      workspace_(workspace),
      queue_(queue),
      snapshots_(std::move(snapshots)),
      hint_(std::move(hint)),
      completion_(std::move(completion)),
      grab_([](OverlayPanel& panel) { return panel.grabInput(); }),
      prefill_(queue)
{
}

RegionSelectionController::~RegionSelectionController()
{
    prefill_.cancel();
    for (const QPointer<OverlayPanel>& panel : panels_)
        delete panel.data();
    panels_.clear();
    // Whatever the completion holds (the flow's ticket) goes while this object is whole.
    Completion dropped = std::move(completion_);
}

void RegionSelectionController::begin()
{
    previousWindow_ = workspace_.frontmostWindow();
    std::vector<std::function<void()>> fills;
    for (const Screen& screen : screens_.current().screens) {
        auto snapshot = snapshots_.find(screen.displayID);
        if (snapshot == snapshots_.end())
            continue; // attached after the snapshots were taken: nothing to select on
        auto* panel = new OverlayPanel(screens_.toWindowGeometry(screen.frame), screens_.overlayWindows());
        auto* view = new RegionSelectionView(this, hint_, screen, OverlayPanel::pixmapOf(snapshot->second, screen.scale));
        panel->setContentView(view);
        if (QImage* surface = panel->prepareSurface())
            if (auto fill = view->prefill(*surface))
                fills.push_back(std::move(fill));
        panels_.push_back(panel);
    }
    if (panels_.empty()) {
        finish(std::nullopt, std::nullopt);
        return;
    }
    prefill_.start(std::move(fills), [this] { reveal(); });
}

void RegionSelectionController::reveal()
{
    if (finished_)
        return;
    // Where the pointer is costs a round trip to the window system, which
    // may be busy reading the covers' frames: asked only when there is a choice.
    const std::optional<QPointF> mouse = panels_.size() > 1 ? std::optional(cursorPosition()) : std::nullopt;
    OverlayPanel* key = nullptr;
    for (const QPointer<OverlayPanel>& panel : panels_) {
        panel->orderFront();
        if (!key && mouse && QRectF(panel->placement()).contains(*mouse))
            key = panel;
    }
    if (!key)
        key = panels_.front();
    key->raise();
    // The keys reach the overlay only through the grab: the window manager never focuses it.
    if (!grab_(*key)) {
        finish(std::nullopt, std::nullopt);
        return;
    }
    key->contentView()->setFocus();
}

RegionSelectionView* RegionSelectionController::viewAt(QPointF point) const
{
    for (const QPointer<OverlayPanel>& panel : panels_)
        if (panel && QRectF(panel->placement()).contains(point))
            return static_cast<RegionSelectionView*>(panel->contentView());
    return nullptr;
}

void RegionSelectionController::mousePressed(QPointF global)
{
    if (finished_)
        return;
    dragging_ = viewAt(global);
    if (dragging_)
        dragging_->mouseDown(OverlayPanel::fromGlobal(dragging_, global));
}

void RegionSelectionController::mouseMoved(QPointF global)
{
    if (!finished_ && dragging_)
        dragging_->mouseDragged(OverlayPanel::fromGlobal(dragging_, global));
}

void RegionSelectionController::mouseReleased(QPointF global)
{
    if (finished_ || !dragging_)
        return;
    RegionSelectionView* view = dragging_;
    dragging_ = nullptr;
    view->mouseUp(OverlayPanel::fromGlobal(view, global));
}

void RegionSelectionController::closePanels()
{
    prefill_.cancel();
    OverlayPanel::retire(std::move(panels_), queue_);
    panels_.clear();
}

void RegionSelectionController::finish(std::optional<Rect> rect, std::optional<Screen> screen)
{
    if (finished_)
        return;
    finished_ = true;
    closePanels();
    if (previousWindow_ != 0) {
        workspace_.activateWindow(previousWindow_);
        previousWindow_ = 0;
    }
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
