/*
 * Covers the screens and lets the user pick the window under the pointer. The candidates are
 * filtered once, at construction, and each pointer position is then matched against them in order,
 * so the first hit wins. Pointer events come in native pixels, while window frames are in list
 * points: from the primary screen's top-left, y down. frameOn and windowAt translate between these
 * through the panels. Closing the covers is what marks the end, so the completion runs at most
 * once.
 */
#include "WindowPickerController.h"

#include "WindowPickerView.h"

#include <QApplication>
#include <QCursor>

namespace quorvel {

namespace {
constexpr double kMinimumSide = 40;
// Layers 0 to 19 can be picked; 20 and above, and negative ones, are left out.
constexpr int kTopLayer = 20;

} // namespace

WindowPickerController::WindowPickerController(Screens& screens, Workspace& workspace, MainQueue& queue,
                                               const ShareableContent& content, std::int64_t ownProcessID,
                                               Completion completion, SnapshotMap backdrops)
    : cursorPosition([] { return QPointF(QCursor::pos()); }),
      beep([] { QApplication::beep(); }),
      completion_(std::move(completion)),
      candidates_(candidatesOf(content.windows, ownProcessID)),
      backdrops_(std::move(backdrops)),
      covers_(screens, workspace, queue)
{
    const ScreenList list = screens.current();
    // The first screen in the list is taken as the primary one. Its top edge is where y is flipped
    // between global and list points.
    primaryScreenMaxY_ = list.screens.empty() ? 0 : list.screens.front().frame.maxY();
    if (!list.screens.empty())
        primaryOrigin_ = QPointF(screens.toWindowGeometry(list.screens.front().frame).topLeft());
}

WindowPickerController::~WindowPickerController()
{
    // Destroying an unfinished picker never calls the completion. The local releases it, with
    // whatever it captured, while the members still exist.
    Completion dropped = std::move(completion_);
}

std::vector<WindowInfo> WindowPickerController::candidatesOf(const std::vector<WindowInfo>& windows,
                                                             std::int64_t ownProcessID)
{
    std::vector<WindowInfo> kept;
    for (const WindowInfo& w : windows) {
        if (!w.isOnScreen || w.layer < 0 || w.layer >= kTopLayer)
            continue;
        if (w.frame.width < kMinimumSide || w.frame.height < kMinimumSide)
            continue;
        // An ID of 0 never counts as our own, so such a window stays even when ownProcessID is 0
        // too.
        if (w.processID != 0 && w.processID == ownProcessID)
            continue;
        // The order of the input is kept, and the lookups depend on it: where windows overlap, the
        // earlier one is picked.
        kept.push_back(w);
    }
    return kept;
}

std::optional<WindowInfo> WindowPickerController::windowUnder(Point global) const
{
    // With the primary top at 900, a global y of 850 is 50 in the list.
    const Point listPoint{global.x, primaryScreenMaxY_ - global.y};
    for (const WindowInfo& w : candidates_)
        if (w.frame.contains(listPoint))
            return w;
    return std::nullopt;
}

WindowPickerView* WindowPickerController::viewOf(const OverlayPanel& panel) const
{
    return qobject_cast<WindowPickerView*>(panel.contentView());
}

Rect WindowPickerController::frameOn(const Rect& frame, const OverlayPanel& on) const
{
    const QRectF placed = QRectF(frame.x, frame.y, frame.width, frame.height).translated(primaryOrigin_);
    const OverlayPanel* from = nullptr;
    // The panel that holds the window's centre is taken as the one in whose points the frame is
    // given.
    for (const QPointer<OverlayPanel>& panel : covers_.panels())
        if (panel && QRectF(panel->placement()).contains(placed.center())) {
            from = panel;
            break;
        }
    // A window centred on no panel, or on this very one, needs no conversion.
    if (!from || from == &on)
        return frame;
    const QPointF fromOrigin(from->placement().topLeft());
    const QPointF shift = QPointF(on.placement().topLeft()) - primaryOrigin_;
    // Each corner goes from points to native pixels and back to the other panel's points.
    // Converting both, not reusing the size, allows for panels that scale differently.
    const QPointF a = on.fromNative(from->toNative(placed.topLeft() - fromOrigin)) + shift;
    const QPointF b = on.fromNative(from->toNative(placed.bottomRight() - fromOrigin)) + shift;
    return Rect{a.x(), a.y(), b.x() - a.x(), b.y() - a.y()};
}

std::optional<WindowInfo> WindowPickerController::windowAt(QPointF native) const
{
    const OverlayPanel* panel = covers_.panelAt(native);
    if (!panel || !viewOf(*panel))
        return std::nullopt;
    // With the panel placed at (1920, 0) and the primary origin at (0, 0), the panel's point (100,
    // 50) is (2020, 50) in the list.
    const QPointF list = panel->fromNative(native) + QPointF(panel->placement().topLeft()) - primaryOrigin_;
    for (const WindowInfo& w : candidates_)
        if (frameOn(w.frame, *panel).contains(Point{list.x(), list.y()}))
            return w;
    return std::nullopt;
}

void WindowPickerController::begin()
{
    auto cover = [this](const Screen& screen) -> OverlayCovers::Cover {
        auto backdrop = backdrops_.find(screen.displayID);
        // A screen without a backdrop gets an empty pixmap and is still covered.
        auto* view = new WindowPickerView(
            this, screen, primaryScreenMaxY_,
            backdrop == backdrops_.end() ? QPixmap() : OverlayPanel::pixmapOf(backdrop->second, screen.scale));
        return {view, [view](QImage& surface) { return view->prefill(surface); }};
    };
    const bool covered = covers_.begin(
        cover, [this] { return cursorPosition(); },
        [this](bool holdsInput) {
            if (holdsInput)
                updateHighlight(); // before the pointer first moves
            else
                cancel();
        });
    // Without covers nothing could be clicked, so the pick ends here and does not wait.
    if (!covered)
        cancel();
}

void WindowPickerController::updateHighlight()
{
    highlightAt(covers_.toNative(cursorPosition()));
}

void WindowPickerController::highlightAt(std::optional<QPointF> native)
{
    // No position, or no window there, clears the highlight on every view.
    const std::optional<WindowInfo> w = native ? windowAt(*native) : std::nullopt;
    // Each screen frames the part of the window it shows, in its own points.
    for (const QPointer<OverlayPanel>& panel : covers_.panels()) {
        WindowPickerView* view = panel ? viewOf(*panel) : nullptr;
        if (!view)
            continue;
        std::optional<WindowInfo> here = w;
        if (here)
            here->frame = frameOn(here->frame, *panel);
        view->setHighlighted(here);
    }
}

void WindowPickerController::mouseMoved(QPointF native)
{
    if (!isFinished())
        highlightAt(native);
}

void WindowPickerController::mousePressed(QPointF native)
{
    if (isFinished())
        return;
    std::optional<WindowInfo> w = windowAt(native);
    // A click beside all windows beeps and still ends the picker, with nothing chosen.
    if (!w && beep)
        beep();
    finish(std::move(w));
}

void WindowPickerController::finish(std::optional<WindowInfo> window)
{
    // False means that the covers were closed already, so later calls stop here.
    if (!covers_.close())
        return;
    // Moved to a local and cleared before the call, so the function stays alive while it runs,
    // even if it destroys this controller.
    Completion done = std::move(completion_);
    completion_ = nullptr;
    if (done)
        done(std::move(window));
}

} // namespace quorvel
