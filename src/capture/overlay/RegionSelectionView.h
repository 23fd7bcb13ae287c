#pragma once

#include "PrefilledFrame.h"
#include "platform/Screens.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace quorvel {

class RegionSelectionController;

// One screen of the area overlay: its frozen snapshot, dimmed except for the
// rectangle being dragged, with the selection's outline and size. Coordinates
// are the view's own: points from the screen's top-left, y down.
class RegionSelectionView : public QWidget {
    Q_OBJECT
public:
    RegionSelectionView(RegionSelectionController* controller, std::optional<QString> hint, const Screen& screen,
                        QPixmap snapshot);

    const Screen& screen() const { return screen_; }
    std::optional<QPointF> dragStart() const { return dragStart_; }
    std::optional<QRectF> selection() const;

    // The drag as the controller routes it to this view.
    void mouseDown(QPointF point);
    void mouseDragged(QPointF point);
    void mouseUp(QPointF point);

    // The work that paints the first frame (the dimmed snapshot; the hint is
    // left to the first paint) straight into the window's surface, off the
    // main thread; empty unless the surface matches the snapshot pixel for pixel.
    std::function<void()> prefill(QImage& surface);
    // What a paint into that surface may leave as it is, in the view's points.
    const QRegion& unchanged() const { return frame_.unchanged(); }

    // The selection in global space (points, y up).
    Rect toGlobal(const QRectF& local) const;

    static QString sizeText(const QRectF& selection);
    // The size label's text rectangle: below the selection, right-aligned 10 points in;
    // inside it when there is no room below; from its left edge when there is none on the left.
    static QRectF sizeLabelRect(const QRectF& selection, const QSizeF& label, const QSizeF& bounds);
    // The capsule behind the hint, and the hint's own rectangle.
    static QRectF hintTextRect(const QSizeF& text, const QSizeF& bounds);
    static QRectF hintBubbleRect(const QRectF& text);
    static QFont hintFont();
    static QFont labelFont();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The view shows no focus, so gaining or losing it repaints nothing.
    void focusInEvent(QFocusEvent*) override {}
    void focusOutEvent(QFocusEvent*) override {}

private:
    QRegion damage() const;
    QRegion hintDamage() const;
    void drawHint(QPainter& painter);
    void drawSelection(QPainter& painter, const QRectF& selection);

    QPointer<RegionSelectionController> controller_;
    std::optional<QString> hint_;
    Screen screen_;
    QPixmap snapshot_;
    std::optional<QPointF> dragStart_;
    std::optional<QPointF> dragCurrent_;
    PrefilledFrame frame_;
};

} // namespace quorvel
