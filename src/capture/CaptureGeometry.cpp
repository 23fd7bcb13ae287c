/*
 * Converts between points and pixels: picks a scale from the screen list, turns the points of a
 * side into pixels, and cuts a selection out of a frozen image. Screen frames and selections count
 * y upward, window frames and image rows downward, hence the flips in the centre lookup and in the
 * crop. A lookup that matches no screen falls back to the main screen's scale.
 */
#include "CaptureGeometry.h"

#include <cmath>

namespace quorvel {

namespace {
double mainOrDefaultScale(const ScreenList& screens)
{
    return screens.main ? screens.main->scale : 2.0;
}
} // namespace

double CaptureGeometry::backingScale(const ScreenList& screens, std::uint32_t displayID)
{
    for (const Screen& s : screens.screens)
        if (s.displayID == displayID)
            return s.scale;
    return mainOrDefaultScale(screens);
}

double CaptureGeometry::backingScaleForWindowFrame(const ScreenList& screens, const Rect& windowFrame)
{
    const double primaryMaxY = screens.screens.empty() ? 0.0 : screens.screens.front().frame.maxY();
    const Point centre{windowFrame.midX(), primaryMaxY - windowFrame.midY()};
    for (const Screen& s : screens.screens)
        if (s.frame.contains(centre))
            return s.scale;
    return mainOrDefaultScale(screens);
}

int CaptureGeometry::pixels(int native, double points, double scale)
{
    return native > 0 ? native : int(std::lround(points * scale));
}

std::optional<Image> CaptureGeometry::crop(const Image& image, const Rect& rect, const Screen& screen)
{
    const Rect& f = screen.frame;
    if (image.isNull() || f.width <= 0 || f.height <= 0)
        return std::nullopt;
    const double sx = image.width() / f.width;
    const double sy = image.height() / f.height;
    // A selection on a pixel's edge at 1.5 has points of no exact binary
    // value: within a millionth of a pixel, the edge is that pixel's.
    const auto floor = [](double pixels) { return int(std::floor(pixels + 1e-6)); };
    // The upper edge is measured down from the frame's top because image rows start there. A
    // computed 21.9999999 becomes 22 through the tolerance, while 21.6 still goes down to 21.
    const PixelRect px{floor(sx * (rect.minX() - f.minX())), floor(sy * (f.maxY() - rect.maxY())),
                       floor(sx * rect.width), floor(sy * rect.height)};
    if (px.width < 1 || px.height < 1)
        return std::nullopt;
    Image sub = image.subImage(px);
    if (sub.isNull())
        return std::nullopt;
    return sub;
}

} // namespace quorvel
