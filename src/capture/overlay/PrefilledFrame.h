#pragma once

#include <QColor>
#include <QImage>
#include <QRegion>

#include <functional>

class QEvent;
class QPainter;
class QPaintEvent;

namespace quorvel {

// An overlay view's first frame (its frozen screen under a translucent wash)
// painted straight into the window's surface, then the record of what that
// surface still holds, so that paints on the main thread leave those pixels
// alone. Coordinates are the view's points.
class PrefilledFrame {
public:
    // The work that paints the frame into `surface`, on several threads and
    // off the main thread if wished; empty, and nothing recorded, unless the
    // surface is `snapshot` pixel for pixel in a plain 32-bit format. It must
    // match the view's paint: the snapshot, then `wash` over every pixel
    // (as a path when `antialiased`). From then on the surface counts as
    // holding the view, except `leftOut`, which the first paint draws.
    std::function<void()> prepare(QImage& surface, QSize viewSize, const QImage& snapshot, QColor wash,
                                  bool antialiased, const QRegion& leftOut);

    // At the start of a paint: false when the surface already holds all the
    // paint asks for; otherwise true, with `painter` clipped to the rest when
    // the paint goes into the recorded surface.
    bool beginPaint(QPainter& painter, const QPaintEvent& event);
    // True for an event the view need not handle: showing the window asks
    // again for all of it once the first exposure has painted it, and while
    // the surface holds all of it that paint would only wait for the window
    // system to finish reading the first frame.
    bool makesEventNeedless(const QEvent& event, QSize viewSize) const;
    // A change of the view: painted in full next time.
    void invalidate(const QRegion& region) { unchanged_ -= region; }
    // Stops the record for good (every paint then draws what it is asked).
    void forget() { unchanged_ = {}; }
    const QRegion& unchanged() const { return unchanged_; }

private:
    QRegion unchanged_;
    const QImage* surface_ = nullptr;
    const uchar* bits_ = nullptr;
};

} // namespace quorvel
