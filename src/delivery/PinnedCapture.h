#pragma once

#include "core/LifeToken.h"
#include "core/ScaledImage.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QMenu;

namespace quorvel {

struct Platform;

// A capture pinned above every other window: borderless, dragged about,
// scaled with the wheel around the pointer, gone with Escape, a double
// click or its menu's Close (which also copies and saves it). It deletes
// itself once closed.
class PinnedCapture : public QWidget {
    Q_OBJECT
public:
    // The zoom is 2^(step / kStepsPerDoubling): one wheel notch a step, so
    // that going back always lands on exactly the size it came from.
    static constexpr int kStepsPerDoubling = 4;
    static constexpr double kMaxZoom = 8.0;
    // Made smaller, the shorter side stops at this many points.
    static constexpr double kMinSide = 32.0;
    // The window system's limit on a window's side, with room to spare.
    static constexpr double kMaxSide = 16384.0;
    // A thin line around the picture, so that a capture of the screen is
    // told from the screen below it.
    static constexpr int kBorder = 1;

    // Shows the capture centred on the main screen, at its own size in
    // points or fitted into the screen, and gives it the keyboard.
    static PinnedCapture* open(Platform& platform, const ScaledImage& image);

    PinnedCapture(Platform& platform, const ScaledImage& image);
    ~PinnedCapture() override;

    int zoomStep() const { return step_; }
    double zoom() const { return zoomOf(step_); }
    static double zoomOf(int step);
    // Scales to `step` (kept within the limits) with the picture's point
    // under `anchor`, in this window's points, staying where it is on the screen.
    void zoomTo(int step, QPointF anchor);
    // The limits for this capture.
    int minStep() const { return minStep_; }
    int maxStep() const { return maxStep_; }
    // The picture's size in points at a step, without the border.
    QSize pictureSize(int step) const;

    // Copy, Save… and Close, as the context menu offers them.
    QMenu* makeMenu();
    void copyToClipboard();
    void saveCopy();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // `use` runs with the capture's PNG, encoded off the main thread if need be.
    void withPng(std::function<void(const std::shared_ptr<const QByteArray>&)> use);

    Platform& platform_;
    ScaledImage image_;
    QImage picture_;
    QSizeF natural_; // points at zoom 1
    int step_ = 0, minStep_ = 0, maxStep_ = 0;
    int wheelRest_ = 0; // eighths of a degree not yet a whole notch
    std::optional<QPointF> dragFrom_; // the pointer, on the screen
    QPoint windowFrom_;
    LifeToken life_; // last: what runs off the main thread finds the window gone
};

} // namespace quorvel
