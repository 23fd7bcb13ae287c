#include "WindowPickerController.h"

#include "WindowPickerView.h"
#include "platform/Workspace.h"

#include <QApplication>
#include <QCursor>

namespace quorvel {

namespace {
constexpr double kMinimumSide = 40;
constexpr int kTopLayer = 20;

} // namespace

WindowPickerController::WindowPickerController(Screens& screens, Workspace& workspace, MainQueue& queue,
                                               const ShareableContent& content, std::int64_t ownProcessID,
                                               Completion completion, SnapshotMap backdrops)
    : cursorPosition([] { return QPointF(QCursor::pos()); }),
      beep([] { QApplication::beep(); }),
      screens_(screens),
      workspace_(workspace),
      queue_(queue),
      completion_(std::move(completion)),
      candidates_(candidatesOf(content.windows, ownProcessID)),
      backdrops_(std::move(backdrops)),
      grab_([](OverlayPanel& panel) { return panel.grabInput(); }),
      prefill_(queue)
{
    const ScreenList list = screens.current();
    primaryScreenMaxY_ = list.screens.empty() ? 0 : list.screens.front().frame.maxY();
}

WindowPickerController::~WindowPickerController()
{
    prefill_.cancel();
    for (const QPointer<OverlayPanel>& panel : panels_)
        delete panel.data();
    panels_.clear();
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
        if (w.processID != 0 && w.processID == ownProcessID)
            continue;
        kept.push_back(w);
    }
    return kept;
}

std::optional<WindowInfo> WindowPickerController::windowUnder(Point global) const
{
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

std::optional<Point> WindowPickerController::toGlobal(QPointF point) const
{
    for (const QPointer<OverlayPanel>& panel : panels_) {
        if (!panel || !QRectF(panel->placement()).contains(point))
            continue;
        const WindowPickerView* view = viewOf(*panel);
        if (!view)
            continue;
        const QPointF local = point - QPointF(panel->placement().topLeft());
        const Rect& f = view->screen().frame;
        return Point{f.minX() + local.x(), f.maxY() - local.y()};
    }
    return std::nullopt;
}

void WindowPickerController::begin()
{
    previousWindow_ = workspace_.frontmostWindow();
    std::vector<std::function<void()>> fills;
    for (const Screen& screen : screens_.current().screens) {
        auto* panel = new OverlayPanel(screens_.toWindowGeometry(screen.frame), screens_.overlayWindows());
        auto backdrop = backdrops_.find(screen.displayID);
        auto* view = new WindowPickerView(
            this, screen, primaryScreenMaxY_,
            backdrop == backdrops_.end() ? QPixmap() : OverlayPanel::pixmapOf(backdrop->second, screen.scale));
        panel->setContentView(view);
        if (QImage* surface = panel->prepareSurface())
            if (auto fill = view->prefill(*surface))
                fills.push_back(std::move(fill));
        panels_.push_back(panel);
    }
    if (panels_.empty()) {
        finish(std::nullopt);
        return;
    }
    prefill_.start(std::move(fills), [this] { reveal(); });
}

void WindowPickerController::reveal()
{
    if (finished_)
        return;
    const QPointF mouse = cursorPosition();
    OverlayPanel* key = nullptr;
    for (const QPointer<OverlayPanel>& panel : panels_) {
        panel->orderFront();
        if (!key && QRectF(panel->placement()).contains(mouse))
            key = panel;
    }
    if (!key)
        key = panels_.front();
    key->raise();
    if (!grab_(*key)) {
        finish(std::nullopt);
        return;
    }
    key->contentView()->setFocus();
    updateHighlight(); // before the pointer first moves
}

void WindowPickerController::updateHighlight()
{
    highlightAt(cursorPosition());
}

void WindowPickerController::highlightAt(QPointF point)
{
    const std::optional<Point> global = toGlobal(point);
    const std::optional<WindowInfo> w = global ? windowUnder(*global) : std::nullopt;
    for (const QPointer<OverlayPanel>& panel : panels_)
        if (panel)
            if (WindowPickerView* view = viewOf(*panel))
                view->setHighlighted(w);
}

void WindowPickerController::mouseMoved(QPointF global)
{
    if (!finished_)
        highlightAt(global);
}

void WindowPickerController::mousePressed(QPointF point)
{
    if (finished_)
        return;
    const std::optional<Point> global = toGlobal(point);
    std::optional<WindowInfo> w = global ? windowUnder(*global) : std::nullopt;
    if (!w && beep)
        beep();
    finish(std::move(w));
}

void WindowPickerController::finish(std::optional<WindowInfo> window)
{
    if (finished_)
        return;
    finished_ = true;
    prefill_.cancel();
    OverlayPanel::retire(std::move(panels_), queue_);
    panels_.clear();
    if (previousWindow_ != 0) {
        workspace_.activateWindow(previousWindow_);
        previousWindow_ = 0;
    }
    Completion done = std::move(completion_);
    completion_ = nullptr;
    if (done)
        done(std::move(window));
}

} // namespace quorvel
