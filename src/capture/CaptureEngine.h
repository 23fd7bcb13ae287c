#pragma once

#include "core/Image.h"
#include "core/Result.h"
#include "platform/ScreenCaptureService.h"
#include "platform/Screens.h"

#include <QByteArray>
#include <QString>

#include <functional>

#include <optional>
#include <vector>

namespace quorvel {
class MainQueue;
}

namespace quorvel::CaptureEngine {

enum class CaptureError { noDisplay };
Error describe(CaptureError error);

double backingScale(const ScreenList& screens, std::uint32_t displayID);
double backingScaleForWindowFrame(const ScreenList& screens, const Rect& windowFrame);

// The three captures answer later on the main queue. A region is one frame
// of a run (the scrolling session's).
void captureDisplay(ScreenCaptureService& service, const ScreenList& screens, const DisplayInfo& display,
                    std::function<void(Result<Image>)> done);
void captureRegion(ScreenCaptureService& service, const ScreenList& screens, const DisplayInfo& display,
                   const std::vector<WindowInfo>& excluding, const Rect& rect, const Screen& screen,
                   std::function<void(Result<Image>)> done);
struct WindowCapture {
    Image image;
    double scale = 1.0;
};
// The shadow is drawn on the queue's workers.
void captureWindow(ScreenCaptureService& service, MainQueue& mainQueue, const ScreenList& screens,
                   const WindowInfo& window, bool withShadow, std::function<void(Result<WindowCapture>)> done);

// A view of the frozen display image under `rect` (global space); absent when under a pixel.
std::optional<Image> crop(const Image& image, const Rect& rect, const Screen& screen);
// The window image on a transparent margin of 40 points with a soft shadow falling 8 points down.
std::optional<Image> compositeShadow(const Image& image, double scale);

std::optional<QByteArray> pngData(const Image& image, double scale);
// Writes to a temporary name beside the target and renames it into place, so
// no partial file ever stands under the capture's name.
Status writePNGData(const QByteArray& png, const QString& path);
Status writePNG(const Image& image, const QString& path, double scale);

} // namespace quorvel::CaptureEngine
