#include "DisplayCapture.h"

#include "CaptureGeometry.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {
// Pixels per point of a display as its own sizes show them.
double measuredScale(const DisplayInfo& display, double fallback)
{
    return display.pixelWidth > 0 && display.width > 0 ? display.pixelWidth / display.width : fallback;
}
} // namespace

Error DisplayCapture::noDisplayError()
{
    return Error{"No display found to capture."};
}

void DisplayCapture::captureDisplay(ScreenCaptureService& service, const ScreenList& screens,
                                    const DisplayInfo& display, std::function<void(Result<Image>)> done,
                                    std::function<void(Image)> started)
{
    const double scale = CaptureGeometry::backingScale(screens, display.displayID);
    ContentFilter filter;
    filter.display = display;
    CaptureConfiguration config;
    config.width = CaptureGeometry::pixels(display.pixelWidth, display.width, scale);
    config.height = CaptureGeometry::pixels(display.pixelHeight, display.height, scale);
    if (started)
        service.captureGrowing(filter, config, std::move(started), std::move(done));
    else
        service.captureImage(filter, config, std::move(done));
}

void DisplayCapture::captureRegion(ScreenCaptureService& service, const ScreenList& screens,
                                   const DisplayInfo& display, const std::vector<WindowInfo>& excluding,
                                   const Rect& rect, const Screen& screen, std::function<void(Result<Image>)> done)
{
    const double scale = measuredScale(display, CaptureGeometry::backingScale(screens, display.displayID));
    ContentFilter filter;
    filter.display = display;
    filter.excluding = excluding;
    const Rect& f = screen.frame;
    CaptureConfiguration config;
    Rect local{rect.minX() - f.minX(), f.maxY() - rect.maxY(), rect.width, rect.height};
    if (display.width > 0 && display.height > 0 && f.width > 0 && f.height > 0) {
        // The screen's frame is in whole points, a fraction off the display's
        // own (913 pixels at 1.75 are 521.7 points, shown as 522): the
        // selection is taken relative to the frame, so its edges stay the
        // display's edges, and kept inside the display.
        const double kx = display.width / f.width, ky = display.height / f.height;
        const double left = std::clamp(local.minX() * kx, 0.0, display.width);
        const double top = std::clamp(local.minY() * ky, 0.0, display.height);
        const double right = std::clamp(local.maxX() * kx, left, display.width);
        const double bottom = std::clamp(local.maxY() * ky, top, display.height);
        local = {left, top, right - left, bottom - top};
    }
    config.sourceRect = local;
    config.partOfRun = true;
    // Edges are rounded rather than sizes, so the pixels match the display's own grid.
    config.width = int(std::lround(local.maxX() * scale)) - int(std::lround(local.minX() * scale));
    config.height = int(std::lround(local.maxY() * scale)) - int(std::lround(local.minY() * scale));
    service.captureImage(filter, config, std::move(done));
}

} // namespace quorvel
