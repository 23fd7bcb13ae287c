#include "WindowPickerController.h"

#include "WindowPickerView.h"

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
      completion_(std::move(completion)),
      candidates_(candidatesOf(content.windows, ownProcessID)),
      backdrops_(std::move(backdrops)),
      covers_(screens, workspace, queue)
{
    const ScreenList list = screens.current();
    primaryScreenMaxY_ = list.screens.empty() ? 0 : list.screens.front().frame.maxY();
}

WindowPickerController::~WindowPickerController()
{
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

std::optional<Point> WindowPickerController::toGlobal(QPointF native) const
{
    const OverlayPanel* panel = covers_.panelAt(native);
    const WindowPickerView* view = panel ? viewOf(*panel) : nullptr;
    if (!view)
        return std::nullopt;
    const QPointF local = view->mapFrom(panel, panel->fromNative(native));
    const Rect& f = view->screen().frame;
    return Point{f.minX() + local.x(), f.maxY() - local.y()};
}

void WindowPickerController::begin()
{
    auto cover = [this](const Screen& screen) -> OverlayCovers::Cover {
        auto backdrop = backdrops_.find(screen.displayID);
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
    if (!covered)
        cancel();
}

void WindowPickerController::updateHighlight()
{
    highlightAt(covers_.toNative(cursorPosition()));
}

void WindowPickerController::highlightAt(std::optional<QPointF> native)
{
    const std::optional<Point> global = native ? toGlobal(*native) : std::nullopt;
    const std::optional<WindowInfo> w = global ? windowUnder(*global) : std::nullopt;
    for (const QPointer<OverlayPanel>& panel : covers_.panels())
        if (panel)
            if (WindowPickerView* view = viewOf(*panel))
                view->setHighlighted(w);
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
    const std::optional<Point> global = toGlobal(native);
    std::optional<WindowInfo> w = global ? windowUnder(*global) : std::nullopt;
    if (!w && beep)
        beep();
    finish(std::move(w));
}

void WindowPickerController::finish(std::optional<WindowInfo> window)
{
    if (!covers_.close())
        return;
    Completion done = std::move(completion_);
    completion_ = nullptr;
    if (done)
        done(std::move(window));
}

} // namespace quorvel
