#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <cstdlib>

namespace quorvel::test {

// A screen's snapshot of one grey level, at that screen's density.
inline QPixmap greySnapshot(int pointsWide, int pointsHigh, double scale, int level)
{
    QImage image(int(pointsWide * scale), int(pointsHigh * scale), QImage::Format_RGB32);
    image.fill(QColor(level, level, level));
    image.setDevicePixelRatio(scale);
    return QPixmap::fromImage(image);
}

// The view as it paints itself, in device pixels.
inline QImage renderView(QWidget& view, double scale)
{
    QImage image(int(view.width() * scale), int(view.height() * scale), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::magenta);
    view.render(&image);
    return image;
}

// The colour at a point given in the view's own points.
inline QColor at(const QImage& image, double x, double y)
{
    const double s = image.devicePixelRatio();
    return image.pixelColor(int(x * s), int(y * s));
}

inline bool near(const QColor& a, const QColor& b, int tolerance = 2)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

inline QColor grey(int level) { return QColor(level, level, level); }

} // namespace quorvel::test
