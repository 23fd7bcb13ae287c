#pragma once

#include "core/Image.h"
#include "core/Result.h"
#include "platform/ScreenCaptureService.h"
#include "platform/Screens.h"

#include <functional>

namespace quorvel {

class MainQueue;

// One window's image at the scale of the screen under it, with or without
// its shadow.
class WindowImageCapture {
public:
    struct Shot {
        Image image;
        double scale = 1.0;
    };
    // Answers later on the main queue; the shadow is drawn on the queue's workers.
    static void captureWindow(ScreenCaptureService& service, MainQueue& mainQueue, const ScreenList& screens,
                              const WindowInfo& window, bool withShadow, std::function<void(Result<Shot>)> done);
};

} // namespace quorvel
