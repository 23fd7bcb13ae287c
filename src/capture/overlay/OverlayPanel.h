#pragma once

#include "core/Image.h"
#include "platform/PointerPositions.h"
#include "platform/Screens.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace quorvel {

class MainQueue;

// One screen's cover for the selection overlays: a frameless top-level above
// docks and full-screen windows, exactly on its screen's rectangle. On X11 it
// bypasses the window manager, which then never focuses it, so it takes the
// keyboard and pointer by grabbing them; on Wayland it is a full-screen
// window of its output, which the compositor stacks and focuses.
class OverlayPanel : public QWidget {
    Q_OBJECT
public:
    // `geometry` in the window system's coordinates (see Screens::toWindowGeometry);
    // `scale`, its screen's device pixels per point.
    explicit OverlayPanel(const QRect& geometry, OverlayWindows kind = OverlayWindows::unmanaged,
                          double scale = 1.0);
    ~OverlayPanel() override;

    // The view fills the panel; the panel owns it. Events that reach the panel
    // outside any child (while it holds the pointer grab) go to the view too.
    void setContentView(QWidget* view);
    // Where the panel was placed, in the window system's coordinates. Kept
    // apart from geometry(): a Wayland compositor places full-screen windows
    // itself, and Qt then reports them at the origin.
    QRect placement() const { return placement_; }
    // A position of the panel, in its points, as the window system's own
    // pixels, and back. Qt shrinks each X11 screen by that screen's scale
    // around its top-left, where its panel lies, so only these pixels compare
    // across screens of different scales; a compositor's outputs already share
    // one space of points.
    QPointF toNative(QPointF local) const;
    QPointF fromNative(QPointF native) const;
    QRectF nativeRect() const;
    // Where the pointer was for an event at `local` of `receiver` (a panel or
    // a widget in one), in the window system's pixels. While one panel holds
    // the grab, the window system reports every pointer event to it, in its
    // points, over whichever screen the pointer is.
    static QPointF nativePosition(const QWidget* receiver, QPointF local);
    // The same for a mouse event, at the window system's own pixel where
    // `exact` knows it: Qt's points are whole, a pixel at 1.5 is not.
    static QPointF nativePosition(const QWidget* receiver, const QMouseEvent& event, const PointerPositions* exact);
    QWidget* contentView() const { return content_; }
    // Whether this panel is what the constructor makes of these, so that it can serve again.
    bool fits(const QRect& geometry, OverlayWindows kind, double scale) const;
    double scale() const { return nativeScale_; }
    // Whether the window keeps one surface while hidden and shown again (X11).
    bool keepsSurface() const { return kind_ == OverlayWindows::unmanaged; }

    // Makes the window and its drawing surface before it first shows, and
    // returns the surface when it is plain memory that keeps its place (X11)
    // and a 32-bit image of exactly the panel's device pixels, so that a view
    // can fill it ahead of the first paint. Null for anything else Qt hands
    // over: the view then draws the first frame in its ordinary paint.
    QImage* prepareSurface();
    void orderFront();
    void orderOut();
    // Hides the panels now and deletes them once a worker has given their
    // surfaces' memory back, so that the main thread never pays for it.
    static void retire(std::vector<QPointer<OverlayPanel>> panels, MainQueue& queue);

    // Keyboard and pointer for this panel; false when another program holds either.
    bool grabInput();
    void releaseInput();
    bool holdsInput() const { return grabbed_; }

    // A frozen screen as a ready pixmap at the screen's density, so that it is
    // drawn pixel for pixel and never re-scaled while the user drags.
    static QPixmap pixmapOf(const Image& image, double scale);

protected:
    // The paint device of the window's surface, as Qt hands it over.
    virtual QPaintDevice* surfaceDevice();

    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void forward(QEvent* event);

    QPointer<QWidget> content_;
    QRect placement_;
    OverlayWindows kind_;
    double nativeScale_;
    bool grabbed_ = false;
    bool forwarding_ = false;
};

// How a controller takes the input for its key panel; replaceable where no
// window system can grab (offscreen tests).
using InputGrab = std::function<bool(OverlayPanel&)>;

} // namespace quorvel
