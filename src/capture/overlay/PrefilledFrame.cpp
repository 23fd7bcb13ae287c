#include "PrefilledFrame.h"

#include "core/Parallel.h"

#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace quorvel {

std::function<void()> PrefilledFrame::prepare(QImage& surface, QSize viewSize, const QImage& snapshot, QColor wash,
                                              bool antialiased, const QRegion& leftOut)
{
    unchanged_ = {};
    surface_ = nullptr;
    bits_ = nullptr;
    const double scale = snapshot.devicePixelRatio();
    const bool fits = !snapshot.isNull() && surface.size() == snapshot.size() &&
                      surface.size() == (QSizeF(viewSize) * scale).toSize() &&
                      (surface.format() == QImage::Format_RGB32 ||
                       surface.format() == QImage::Format_ARGB32_Premultiplied);
    if (!fits)
        return {};
    uchar* bits = surface.bits();
    surface_ = &surface;
    bits_ = surface.constBits();
    unchanged_ = QRegion(QRect(QPoint(0, 0), viewSize)) - leftOut;
    const QSize size = surface.size();
    const qsizetype line = surface.bytesPerLine();
    const QImage::Format format = surface.format();
    // Strips of device pixels: the wash covers each pixel fully either way,
    // so the pixels come out as the view's own paint makes them.
    return [bits, size, line, format, snapshot, wash, antialiased] {
        // Half the cores: a fresh surface's pages fault in no faster with
        // more, and the main thread and the window system keep theirs.
        const int threads = std::max(1, workerCount() / 2);
        parallelFor(threads, [&](int i) {
            const int top = size.height() * i / threads;
            const int rows = size.height() * (i + 1) / threads - top;
            if (rows <= 0)
                return;
            QImage strip(bits + top * line, size.width(), rows, line, format);
            const QImage source(snapshot.constBits() + top * snapshot.bytesPerLine(), snapshot.width(), rows,
                                snapshot.bytesPerLine(), snapshot.format());
            QPainter painter(&strip);
            painter.drawImage(QPointF(0, 0), source);
            if (antialiased) {
                painter.setRenderHint(QPainter::Antialiasing);
                QPainterPath all;
                all.addRect(QRectF(strip.rect()));
                painter.fillPath(all, wash);
            } else {
                painter.fillRect(strip.rect(), wash);
            }
        });
    };
}

bool PrefilledFrame::makesEventNeedless(const QEvent& event, QSize viewSize) const
{
    return event.type() == QEvent::UpdateLater && surface_ && surface_->constBits() == bits_ &&
           (QRegion(QRect(QPoint(0, 0), viewSize)) - unchanged_).isEmpty();
}

bool PrefilledFrame::beginPaint(QPainter& painter, const QPaintEvent& event)
{
    const QPaintDevice* target = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
    if (unchanged_.isEmpty() || !surface_ || target != surface_)
        return true;
    if (surface_->constBits() != bits_) {
        forget(); // the window system gave the window a new surface
        return true;
    }
    // The window system asks again for what the surface holds (a show, then
    // the exposure): only the rest is painted, and then it holds that too.
    const QRegion rest = event.region() - unchanged_;
    unchanged_ += event.region();
    if (rest.isEmpty())
        return false;
    painter.setClipRegion(rest);
    return true;
}

} // namespace quorvel
