/*
 * Captures one window at the scale of its screen and, when asked, has the shadow added on a worker
 * before answering. The scale stays the same either way; the shadow only adds pixels around the
 * window.
 */
#include "WindowImageCapture.h"

#include "CaptureGeometry.h"
#include "WindowShadow.h"

#include "platform/MainQueue.h"

#include <memory>

namespace quorvel {

void WindowImageCapture::captureWindow(ScreenCaptureService& service, MainQueue& mainQueue, const ScreenList& screens,
                                       const WindowInfo& window, bool withShadow,
                                       std::function<void(Result<Shot>)> done)
{
    const double scale = CaptureGeometry::backingScaleForWindowFrame(screens, window.frame);
    ContentFilter filter;
    filter.kind = ContentFilter::Kind::window;
    filter.window = window;
    CaptureConfiguration config;
    config.width = CaptureGeometry::pixels(window.pixelWidth, window.frame.width, scale);
    config.height = CaptureGeometry::pixels(window.pixelHeight, window.frame.height, scale);
    // The queue is captured by reference, so it must outlive the request.
    service.captureImage(filter, config, [&mainQueue, scale, withShadow, done = std::move(done)](Result<Image> image) {
        if (!image) {
            done(image.error());
            return;
        }
        if (!withShadow) {
            done(Shot{*image, scale});
            return;
        }
        // Only the shot goes to the workers; `done` stays with the answer.
        auto shot = std::make_shared<Shot>(Shot{*image, scale});
        // The worker's step and the answer share one shot: the first replaces its image, the
        // second reads it afterwards.
        mainQueue.runInBackground(
            [shot] {
                // When no shadow can be made, the plain image stays in the shot and is still
                // delivered as a success.
                if (auto shadowed = WindowShadow::composite(shot->image, shot->scale))
                    shot->image = *shadowed;
            },
            [shot, done] { done(*shot); });
    });
}

} // namespace quorvel
