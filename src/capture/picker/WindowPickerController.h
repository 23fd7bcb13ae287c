#pragma once

#include "capture/DisplaySnapshots.h"
#include "capture/overlay/OverlayCovers.h"
#include "capture/overlay/OverlayPanel.h"
#include "platform/ScreenCaptureService.h"
#include "platform/Screens.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

namespace quorvel {

class MainQueue;
class WindowPickerView;
class Workspace;

// Lets the user choose one window of another program with a click. The
// candidates are fixed at creation, front to back. Ends exactly once: with
// the clicked window, or with nothing (Escape, a click on no window, a grab
// another program holds).
class WindowPickerController : public QObject {
    Q_OBJECT
public:
    using Choice = WindowInfo;
    using Completion = std::function<void(std::optional<WindowInfo>)>;

    // `backdrops`: each display as it looked when the picker began, drawn
    // under the wash; `queue` paints them off the main thread.
    WindowPickerController(Screens& screens, Workspace& workspace, MainQueue& queue, const ShareableContent& content,
                           std::int64_t ownProcessID, Completion completion, SnapshotMap backdrops = {});
    ~WindowPickerController() override;

    // Mapped, in the normal layers (0–19), at least 40 × 40 points, and not this program's.
    static std::vector<WindowInfo> candidatesOf(const std::vector<WindowInfo>& windows, std::int64_t ownProcessID);

    void setInputGrab(InputGrab grab) { covers_.setInputGrab(std::move(grab)); }
    // Where pointer events are read at the window system's own pixels; Qt's points without it.
    void setPointerPositions(const PointerPositions* exact) { pointer_ = exact; }
    const PointerPositions* pointerPositions() const { return pointer_; }
    void setCoverPool(CoverPool* pool) { covers_.setPool(pool); }
    std::function<QPointF()> cursorPosition; // window-system coordinates
    std::function<void()> beep;

    // Makes the covers; they show once their first frames are painted.
    void begin();
    void updateHighlight();
    // The front-most candidate under a point of global space (y up).
    std::optional<WindowInfo> windowUnder(Point global) const;
    // Only the first call acts.
    void finish(std::optional<WindowInfo> window);
    void cancel() { finish(std::nullopt); }
    bool isFinished() const { return covers_.isClosed(); }

    const std::vector<WindowInfo>& candidates() const { return candidates_; }
    double primaryScreenMaxY() const { return primaryScreenMaxY_; }
    const std::vector<QPointer<OverlayPanel>>& panels() const { return covers_.panels(); }
    WindowPickerView* viewOf(const OverlayPanel& panel) const;
    // Where the pointer is, in the window system's pixels (see OverlayPanel::nativePosition).
    void mousePressed(QPointF native);
    void mouseMoved(QPointF native);

private:
    void highlightAt(std::optional<QPointF> native);
    // The front-most candidate under a pixel of the window system.
    std::optional<WindowInfo> windowAt(QPointF native) const;
    // A window-list frame as the window-list points of `panel`'s screen. The
    // list gives a window in the points of the screen that holds its centre;
    // the part of a window that reaches a screen of another scale lies
    // elsewhere in that screen's points.
    Rect frameOn(const Rect& frame, const OverlayPanel& panel) const;

    Completion completion_;
    std::vector<WindowInfo> candidates_;
    double primaryScreenMaxY_ = 0;
    QPointF primaryOrigin_; // window-list space's origin, in window-system coordinates
    SnapshotMap backdrops_;
    OverlayCovers covers_;
    const PointerPositions* pointer_ = nullptr;
};

} // namespace quorvel
