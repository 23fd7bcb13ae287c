/*
 * Cuts one display, or an area of it, out of a picture of the whole desktop. The display's logical
 * place is turned into picture pixels, that part is brought to the display's own pixel size, and
 * the wanted area is taken from it. Inputs that do not fit together give an error.
 */
#include "DesktopPictureCut.h"

#include <cmath>

namespace quorvel {

Result<Image> DesktopPictureCut::cut(const QImage& picture, const QRect& desktop, const DisplayPlacement& display,
                                     const CaptureConfiguration& configuration)
{
    if (picture.isNull() || desktop.isEmpty() || display.logical.isEmpty())
        return Error{"The desktop portal gave no picture of the display."};
    const double sx = double(picture.width()) / desktop.width();
    const double sy = double(picture.height()) / desktop.height();
    // Both directions must share one scale, with 0.02 allowed for rounding.
    if (std::abs(sx - sy) > 0.02 || !desktop.contains(display.logical))
        return Error{"The screens changed during the capture."};
    // Measured from the desktop's corner, which need not be at 0. At scale 2, a display 1920
    // points right of it starts at pixel 3840.
    const QRect at(int(std::lround((display.logical.x() - desktop.x()) * sx)),
                   int(std::lround((display.logical.y() - desktop.y()) * sy)),
                   int(std::lround(display.logical.width() * sx)), int(std::lround(display.logical.height() * sy)));
    const QSize native(display.pixelWidth, display.pixelHeight);
    QImage part = picture.copy(at);
    // Rounding can leave the part a pixel off the display's counted size.
    if (part.size() != native)
        part = part.scaled(native, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    QRect wanted(QPoint(0, 0), native);
    if (configuration.sourceRect) {
        // Edges rounded as the capture engine rounds them, so both agree.
        const double s = double(native.width()) / display.logical.width();
        const Rect& r = *configuration.sourceRect;
        // At s = 1.5 a left edge of 101 points gives 151.5, rounded to 152. The size comes from
        // the configuration, not the rectangle.
        wanted = QRect(int(std::lround(r.minX() * s)), int(std::lround(r.minY() * s)), configuration.width,
                       configuration.height);
        if (!QRect(QPoint(0, 0), native).contains(wanted))
            return Error{"The area to capture lies outside the display."};
    } else if (native != QSize(configuration.width, configuration.height)) {
        return Error{"The display's size changed during the capture."};
    }
    if (wanted != QRect(QPoint(0, 0), native))
        part = part.copy(wanted);
    const Image image = Image::fromQImage(part);
    if (image.isNull())
        return Error{"Not enough memory for the capture."};
    return image;
}

} // namespace quorvel
