#pragma once

#include "PrefilledFrame.h"
#include "platform/Screens.h"

#include <QFontMetricsF>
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

    // The keyboard's part, as the controller routes it: arrow keys move the
    // selection by one of the monitor's pixels (ten with Shift), with Alt
    // they move its right or bottom edge. Once moved by a key the selection
    // stays on a mouse-up, for more keys, until Enter takes it. False when
    // there is no selection or the key is not one of these.
    bool nudge(int key, Qt::KeyboardModifiers modifiers);
    // Ends the overlay with the selection, as a mouse-up does; false without one.
    bool take();
    bool isHeld() const { return held_; }
    void dropSelection();
    static QRectF nudged(const QRectF& selection, int key, Qt::KeyboardModifiers modifiers, double scale,
                         const QSizeF& bounds);

    // The magnifier: the pixels around the pointer at 8× with the pointed
    // pixel's position and colour, read from the frozen picture. `pointer`
    // is absent while the pointer is over another screen.
    void setMagnifierShown(bool shown);
    void pointerAt(std::optional<QPointF> point);
    bool magnifierShown() const { return magnifierShown_; }
    // The pixel under a point, in the monitor's pixels from its top-left.
    QPoint pixelAt(QPointF point) const;
    // The magnified cells, and the readout below them; empty while hidden.
    QRectF magnifierRect() const;
    QRectF readoutRect() const;
    static QString readoutText(QPoint pixel, QColor colour);
    static constexpr int kMagnifierCells = 15; // odd: the pointed pixel in the middle
    static constexpr int kMagnification = 8;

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
    // Has the font system load what these texts need (its list of fonts and
    // their match), on the calling thread: done on a worker as an overlay
    // flow starts, the main thread finds most of it ready at the first text.
    static void warmUpFonts();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    // The view shows no focus, so gaining or losing it repaints nothing.
    void focusInEvent(QFocusEvent*) override {}
    void focusOutEvent(QFocusEvent*) override {}

private:
    QRegion damage() const;
    QRegion hintDamage() const;
    void drawHint(QPainter& painter);
    void drawSelection(QPainter& painter, const QRectF& selection);
    void drawMagnifier(QPainter& painter);
    QRegion magnifierDamage() const;
    static double readoutWidth(const QFontMetricsF& metrics);
    void repaintMagnifier(const QRegion& before);

    QPointer<RegionSelectionController> controller_;
    std::optional<QString> hint_;
    Screen screen_;
    QPixmap snapshot_;
    std::optional<QPointF> dragStart_;
    std::optional<QPointF> dragCurrent_;
    bool held_ = false; // moved by a key: a mouse-up leaves it to Enter
    bool magnifierShown_ = false;
    std::optional<QPointF> pointer_;
    QImage pixels_; // the snapshot's, read only once the magnifier shows
    PrefilledFrame frame_;
};

} // namespace quorvel
