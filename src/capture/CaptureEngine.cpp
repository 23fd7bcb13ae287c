/*
 * Works out how many pixels a display, a region or a window should yield, asks the
 * ScreenCaptureService for them, and finishes images by cropping, shadowing or encoding them as
 * PNG. Screen frames and selections count y upward while capture rectangles and pixel rows count
 * it downward, hence the flips against a frame's top edge. Captures answer through `done`; a
 * window's image may first pass through a background worker for its shadow.
 */
#include "CaptureEngine.h"

#include "codec/Png.h"
#include "core/AtomicFile.h"
#include "platform/MainQueue.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quorvel::CaptureEngine {

Error describe(CaptureError error)
{
    switch (error) {
    case CaptureError::noDisplay:
        return Error{"No display found to capture."};
    }
    return Error{};
}

namespace {
double mainOrDefaultScale(const ScreenList& screens)
{
    return screens.main ? screens.main->scale : 2.0;
}
} // namespace

double backingScale(const ScreenList& screens, std::uint32_t displayID)
{
    for (const Screen& s : screens.screens)
        if (s.displayID == displayID)
            return s.scale;
    return mainOrDefaultScale(screens);
}

double backingScaleForWindowFrame(const ScreenList& screens, const Rect& windowFrame)
{
    // Window frames count y down from the top of the first screen, screen frames count it up, so
    // the centre is mirrored. With that top at 1080, a window at y 100 and 200 high has its centre
    // at 200, which becomes 880.
    const double primaryMaxY = screens.screens.empty() ? 0.0 : screens.screens.front().frame.maxY();
    const Point centre{windowFrame.midX(), primaryMaxY - windowFrame.midY()};
    for (const Screen& s : screens.screens)
        if (s.frame.contains(centre))
            return s.scale;
    return mainOrDefaultScale(screens);
}

namespace {
// The service's own pixel count when it gave one; points × scale otherwise,
// rounded, as the points themselves came from a division.
int pixelsOf(int native, double points, double scale)
{
    // 521.7 points at 1.75 make 912.975, which truncation would turn into 912; rounding gives 913.
    return native > 0 ? native : int(std::lround(points * scale));
}

// Pixels per point of a display as its own sizes show them.
double measuredScale(const DisplayInfo& display, double fallback)
{
    return display.pixelWidth > 0 && display.width > 0 ? display.pixelWidth / display.width : fallback;
}
} // namespace

void captureDisplay(ScreenCaptureService& service, const ScreenList& screens, const DisplayInfo& display,
                    std::function<void(Result<Image>)> done)
{
    const double scale = backingScale(screens, display.displayID);
    ContentFilter filter;
    filter.display = display;
    CaptureConfiguration config;
    config.width = pixelsOf(display.pixelWidth, display.width, scale);
    config.height = pixelsOf(display.pixelHeight, display.height, scale);
    service.captureImage(filter, config, std::move(done));
}

void captureRegion(ScreenCaptureService& service, const ScreenList& screens, const DisplayInfo& display,
                   const std::vector<WindowInfo>& excluding, const Rect& rect, const Screen& screen,
                   std::function<void(Result<Image>)> done)
{
    const double scale = measuredScale(display, backingScale(screens, display.displayID));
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
        // With left as the lower bound the width cannot go negative: a selection wholly outside
        // the display shrinks to zero.
        const double right = std::clamp(local.maxX() * kx, left, display.width);
        const double bottom = std::clamp(local.maxY() * ky, top, display.height);
        local = {left, top, right - left, bottom - top};
    }
    config.sourceRect = local;
    config.partOfRun = true;
    // Edges are rounded rather than sizes, so the pixels match the display's own grid.
    config.width = int(std::lround(local.maxX() * scale)) - int(std::lround(local.minX() * scale));
    // From 1 to 2 points at scale 1.5 the edges round to 2 and 3, one pixel, where rounding the
    // size of 1.5 would give two. Regions that share an edge neither overlap nor leave a gap.
    config.height = int(std::lround(local.maxY() * scale)) - int(std::lround(local.minY() * scale));
    service.captureImage(filter, config, std::move(done));
}

void captureWindow(ScreenCaptureService& service, MainQueue& mainQueue, const ScreenList& screens,
                   const WindowInfo& window, bool withShadow, std::function<void(Result<WindowCapture>)> done)
{
    const double scale = backingScaleForWindowFrame(screens, window.frame);
    ContentFilter filter;
    filter.kind = ContentFilter::Kind::window;
    filter.window = window;
    CaptureConfiguration config;
    config.width = pixelsOf(window.pixelWidth, window.frame.width, scale);
    config.height = pixelsOf(window.pixelHeight, window.frame.height, scale);
    // The queue is captured by reference and must outlive the pending capture.
    service.captureImage(filter, config, [&mainQueue, scale, withShadow, done = std::move(done)](Result<Image> image) {
        if (!image) {
            done(image.error());
            return;
        }
        // Shared, because the worker replaces the image and the later callback reads it.
        auto result = std::make_shared<WindowCapture>(WindowCapture{*image, scale});
        if (!withShadow) {
            done(*result);
            return;
        }
        mainQueue.runInBackground(
            [result] {
                // When no shadow can be made, the plain image stays and is still delivered as a
                // success.
                if (auto shadowed = compositeShadow(result->image, result->scale))
                    result->image = *shadowed;
            },
            [result, done] { done(*result); });
    });
}

std::optional<Image> crop(const Image& image, const Rect& rect, const Screen& screen)
{
    const Rect& f = screen.frame;
    if (image.isNull() || f.width <= 0 || f.height <= 0)
        return std::nullopt;
    // The ratio comes from the image itself rather than from screen.scale, so it fits whatever
    // size the frozen image has.
    const double sx = image.width() / f.width;
    const double sy = image.height() / f.height;
    const PixelRect px{int(std::floor(sx * (rect.minX() - f.minX()))), int(std::floor(sy * (f.maxY() - rect.maxY()))),
                       int(std::floor(sx * rect.width)), int(std::floor(sy * rect.height))};
    if (px.width < 1 || px.height < 1)
        return std::nullopt;
    Image sub = image.subImage(px);
    if (sub.isNull())
        return std::nullopt;
    return sub;
}

namespace {
// One pass of a running-sum box blur along rows (transposed output), on 8-bit alpha.
void boxBlurTransposed(const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out, int w, int h, int r)
{
    out.assign(std::size_t(w) * std::size_t(h), 0);
    const int window = 2 * r + 1;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = in.data() + std::size_t(y) * std::size_t(w);
        int sum = 0;
        for (int x = -r; x <= r; ++x)
            sum += (x >= 0 && x < w) ? row[x] : 0;
        for (int x = 0; x < w; ++x) {
            // Half the window is added to round to the nearest: with r = 1, a single 255 among
            // three gives (255 + 1) / 3 = 85. Storing the value at row x, column y transposes the
            // result, so the next pass blurs the other direction.
            out[std::size_t(x) * std::size_t(h) + std::size_t(y)] = std::uint8_t((sum + window / 2) / window);
            // Slides the window one step by adding the value that enters and taking off the one
            // that leaves, so the cost per pixel does not grow with r.
            const int add = x + r + 1, sub = x - r;
            sum += (add < w ? row[add] : 0) - (sub >= 0 ? row[sub] : 0);
        }
    }
}
} // namespace

std::optional<Image> compositeShadow(const Image& image, double scale)
{
    if (image.isNull())
        return std::nullopt;
    // At scale 2 the margin is 80 pixels a side, so an 800 × 600 window becomes 960 × 760.
    const int pad = int(40 * scale);
    const int w = image.width() + 2 * pad, h = image.height() + 2 * pad;
    Image canvas = Image::create(w, h);
    if (canvas.isNull())
        return std::nullopt;

    // Three box passes approximate a Gaussian whose extent is the blur radius.
    const double blur = 24 * scale;
    // At scale 2 the blur of 48 gives a radius of 16; three passes spread 48 pixels and the offset
    // adds 16, which stays inside the margin of 80.
    const int boxRadius = std::max(0, int(std::lround(blur / 3.0)));
    const int offsetY = int(std::lround(8 * scale));
    std::vector<std::uint8_t> a(std::size_t(w) * std::size_t(h), 0), b;
    for (int y = 0; y < image.height(); ++y) {
        const int ty = y + pad + offsetY;
        if (ty < 0 || ty >= h)
            continue;
        // Only the alpha byte, the last of a pixel's four, shapes the shadow.
        const std::uint8_t* src = image.row(y);
        for (int x = 0; x < image.width(); ++x)
            a[std::size_t(ty) * std::size_t(w) + std::size_t(x + pad)] = src[x * 4 + 3];
    }
    // Each pass leaves its output transposed, so width and height swap along with the buffers; the
    // even number of passes brings `a` back upright at w × h.
    int cw = w, ch = h;
    for (int pass = 0; pass < 6; ++pass) { // rows then columns, three times
        boxBlurTransposed(a, b, cw, ch, boxRadius);
        std::swap(a, b);
        std::swap(cw, ch);
    }
    // A fully covered spot ends at alpha 115, from 255 × 0.45 = 114.75.
    for (int y = 0; y < h; ++y) {
        std::uint8_t* dst = canvas.mutableRow(y);
        for (int x = 0; x < w; ++x)
            dst[x * 4 + 3] = std::uint8_t(std::lround(a[std::size_t(y) * std::size_t(w) + std::size_t(x)] * 0.45));
    }
    QImage target = canvas.paintTarget();
    QPainter painter(&target);
    // Drawn after the shadow, so opaque parts of the window cover it and translucent ones let it
    // through.
    painter.drawImage(QPoint(pad, pad), image.toQImage());
    painter.end();
    return canvas;
}

std::optional<QByteArray> pngData(const Image& image, double scale)
{
    return Png::encode(image, scale);
}

Status writePNGData(const QByteArray& png, const QString& path)
{
    return AtomicFile::write(png, path);
}

Status writePNG(const Image& image, const QString& path, double scale)
{
    const auto png = pngData(image, scale);
    // A failed encoding returns before the path is touched, so a file already there stays.
    if (!png)
        return Error{"The image could not be encoded as PNG."};
    return writePNGData(*png, path);
}

} // namespace quorvel::CaptureEngine
