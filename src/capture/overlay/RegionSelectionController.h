#pragma once

#include "capture/DisplaySnapshots.h"
#include "capture/overlay/OverlayCovers.h"
#include "capture/overlay/OverlayPanel.h"
#include "platform/Screens.h"

#include <QObject>

class QKeyEvent;
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

namespace quorvel {

class MainQueue;
class RegionSelectionView;
class Workspace;

struct RegionSelection {
    Rect rect; // global space, points
    Screen screen;
};

// Covers every screen that has a snapshot with its frozen picture and lets the
// user drag a rectangle on one of them. Ends exactly once: with the rectangle
// and its screen, or with nothing (Escape, a click, a drag under 2 points, a
// grab another program holds).
class RegionSelectionController : public QObject {
    Q_OBJECT
public:
    using Choice = RegionSelection;
    using Completion = std::function<void(std::optional<RegionSelection>)>;

    // `queue` paints the covers' first frames off the main thread.
    RegionSelectionController(Screens& screens, Workspace& workspace, MainQueue& queue, SnapshotMap snapshots,
                              std::optional<QString> hint, Completion completion);
    ~RegionSelectionController() override;

    void setInputGrab(InputGrab grab) { covers_.setInputGrab(std::move(grab)); }
    // Where pointer events are read at the window system's own pixels; Qt's points without it.
    void setPointerPositions(const PointerPositions* exact) { pointer_ = exact; }
    const PointerPositions* pointerPositions() const { return pointer_; }
    void setCoverPool(CoverPool* pool) { covers_.setPool(pool); }
    // The pointer in window-system coordinates; replaceable for tests.
    std::function<QPointF()> cursorPosition;

    // Makes the covers; they show once their first frames are painted.
    void begin();
    // Only the first call acts.
    void finish(std::optional<Rect> rect, std::optional<Screen> screen);
    void cancel() { finish(std::nullopt, std::nullopt); }
    bool isFinished() const { return covers_.isClosed(); }

    const std::vector<QPointer<OverlayPanel>>& panels() const { return covers_.panels(); }
    // The view over a point of the window system's pixels.
    RegionSelectionView* viewAt(QPointF native) const;

    // Events from any panel, where the pointer is in the window system's
    // pixels (see OverlayPanel::nativePosition). A drag stays on the screen
    // where it began: beyond its edges it follows the pointer along them.
    void mousePressed(QPointF native);
    void mouseMoved(QPointF native);
    void mouseReleased(QPointF native);
    // Keys from the cover that holds the grab: Escape cancels, the arrow keys
    // move the selection (see RegionSelectionView::nudge), Enter takes it,
    // and the magnifier shows while kMagnifierKey is held.
    void keyPressed(const QKeyEvent& event);
    void keyReleased(const QKeyEvent& event);
    static constexpr Qt::Key kMagnifierKey = Qt::Key_Z;
    // The magnifier at every moment, not only while its key is held.
    void setMagnifierAlwaysShown(bool always) { magnifierAlways_ = always; }

    // Anything under 2 points either way is a slip, not a selection.
    static bool isSelection(const Rect& rect) { return rect.width >= 2.0 && rect.height >= 2.0; }

private:
    void hover(RegionSelectionView* view, QPointF native);
    void showMagnifier(bool shown);

    SnapshotMap snapshots_;
    std::optional<QString> hint_;
    Completion completion_;
    OverlayCovers covers_;
    const PointerPositions* pointer_ = nullptr;
    QPointer<RegionSelectionView> dragging_; // or holding a selection moved by keys
    QPointer<RegionSelectionView> hovered_;
    bool magnifierAlways_ = false;
    bool magnifierHeld_ = false;
};

} // namespace quorvel
