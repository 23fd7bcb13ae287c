/*
 * Lets the user mark out one rectangle on covers laid over the screens. begin() makes a view for
 * each screen that has a snapshot; pointer positions then arrive in the window system's pixels and
 * are turned into the points of the view concerned. Hovering follows the view under the pointer,
 * while a drag stays with the view it was pressed on, which also receives the selection keys.
 * finish() closes the covers and reports the outcome.
 */
#include "RegionSelectionController.h"

#include "RegionSelectionView.h"

#include <QCursor>
#include <QKeyEvent>

#include <algorithm>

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
        view->setMagnifierShown(magnifierAlways_);
        return {view, [view](QImage& surface) { return view->prefill(surface); }};
    };
    // When no view offers a fill, the covers show and the second callback runs before this call
    // returns.
    const bool covered = covers_.begin(
        cover, [this] { return cursorPosition(); },
        [this](bool holdsInput) {
            if (!holdsInput)
                cancel();
        });
    if (!covered)
        cancel();
}

RegionSelectionView* RegionSelectionController::viewAt(QPointF native) const
{
    OverlayPanel* panel = covers_.panelAt(native);
    // The cast holds because begin() gives these panels no other kind of view.
    return panel ? static_cast<RegionSelectionView*>(panel->contentView()) : nullptr;
}

namespace {
// A pixel of the window system in `view`'s points, through the view's own panel.
QPointF localTo(const QWidget& view, QPointF native)
{
    // With a panel at x = 1920 and a scale of 1.5, native x 2220 becomes (2220 - 1920) / 1.5 = 200
    // points.
    if (const auto* panel = qobject_cast<const OverlayPanel*>(view.window()))
        return view.mapFrom(panel, panel->fromNative(native));
    return view.mapFromGlobal(native);
}

QPointF clampedTo(const QWidget& view, QPointF point)
{
    // The far edge itself is allowed: in a view 800 points wide, x = 950 becomes 800 and x = -20
    // becomes 0.
    return QPointF(std::clamp(point.x(), 0.0, double(view.width())), std::clamp(point.y(), 0.0, double(view.height())));
}
} // namespace

void RegionSelectionController::hover(RegionSelectionView* view, QPointF native)
{
    if (hovered_ != view) {
        // The view being left is told first, so two views never both count as under the pointer.
        if (hovered_)
            hovered_->pointerAt(std::nullopt);
        hovered_ = view;
    }
    if (view)
        view->pointerAt(localTo(*view, native));
}

void RegionSelectionController::mousePressed(QPointF native)
{
    if (isFinished())
        return;
    RegionSelectionView* view = viewAt(native);
    // A new drag replaces a selection that the keys were moving, wherever it was.
    if (dragging_ && dragging_ != view)
        dragging_->dropSelection();
    // Null when the press falls on no cover, so the moves that follow only hover.
    dragging_ = view;
    hover(view, native);
    if (dragging_)
        dragging_->mouseDown(localTo(*dragging_, native));
}

void RegionSelectionController::mouseMoved(QPointF native)
{
    if (isFinished())
        return;
    hover(viewAt(native), native);
    // Once the pointer is over another screen, the drag goes on at the nearest edge of its own
    // view.
    if (dragging_)
        dragging_->mouseDragged(clampedTo(*dragging_, localTo(*dragging_, native)));
}

void RegionSelectionController::mouseReleased(QPointF native)
{
    if (isFinished() || !dragging_)
        return;
    // Kept in a local because dragging_ may be cleared before mouseUp() is called.
    RegionSelectionView* view = dragging_;
    // A selection moved by keys stays with its view, for more keys and Enter.
    if (!view->isHeld())
        dragging_ = nullptr;
    view->mouseUp(clampedTo(*view, localTo(*view, native)));
}

void RegionSelectionController::showMagnifier(bool shown)
{
    for (const QPointer<OverlayPanel>& panel : panels())
        if (panel)
            if (auto* view = static_cast<RegionSelectionView*>(panel->contentView()))
                view->setMagnifierShown(shown);
}

void RegionSelectionController::keyPressed(const QKeyEvent& event)
{
    if (isFinished())
        return;
    const int key = event.key();
    if (key == Qt::Key_Escape) {
        cancel();
    } else if (key == kMagnifierKey) {
        // With the magnifier always on, the key leaves magnifierHeld_ false, so its release
        // changes nothing either.
        if (!event.isAutoRepeat() && !magnifierAlways_) {
            magnifierHeld_ = true;
            showMagnifier(true);
        }
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (dragging_)
            dragging_->take();
    } else if (dragging_) {
        dragging_->nudge(key, event.modifiers());
    }
}

void RegionSelectionController::keyReleased(const QKeyEvent& event)
{
    if (isFinished() || event.isAutoRepeat() || event.key() != kMagnifierKey || !magnifierHeld_)
        return;
    magnifierHeld_ = false;
    showMagnifier(magnifierAlways_);
}

void RegionSelectionController::finish(std::optional<Rect> rect, std::optional<Screen> screen)
{
    // Only the first close() returns true, which keeps a second finish() from reporting again. The
    // covers are already gone when the completion runs.
    if (!covers_.close())
        return;
    // Moved to a local and cleared, so a nested call finds nothing left to run, and no member is
    // used after the call.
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
