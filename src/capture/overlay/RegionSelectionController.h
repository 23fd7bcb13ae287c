#pragma once

#include "capture/DisplaySnapshots.h"
#include "capture/overlay/OverlayCovers.h"
#include "capture/overlay/OverlayPanel.h"
#include "platform/Screens.h"

#include <QObject>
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
    // The pointer in window-system coordinates; replaceable for tests.
    std::function<QPointF()> cursorPosition;

    // Makes the covers; they show once their first frames are painted.
    void begin();
    // Only the first call acts.
    void finish(std::optional<Rect> rect, std::optional<Screen> screen);
    void cancel() { finish(std::nullopt, std::nullopt); }
    bool isFinished() const { return covers_.isClosed(); }

    const std::vector<QPointer<OverlayPanel>>& panels() const { return covers_.panels(); }
    RegionSelectionView* viewAt(QPointF windowSystemPoint) const;

    // Events from any panel, in window-system coordinates.
    void mousePressed(QPointF global);
    void mouseMoved(QPointF global);
    void mouseReleased(QPointF global);

    // Anything under 2 points either way is a slip, not a selection.
    static bool isSelection(const Rect& rect) { return rect.width >= 2.0 && rect.height >= 2.0; }

private:
    SnapshotMap snapshots_;
    std::optional<QString> hint_;
    Completion completion_;
    OverlayCovers covers_;
    QPointer<RegionSelectionView> dragging_;
};

} // namespace quorvel
