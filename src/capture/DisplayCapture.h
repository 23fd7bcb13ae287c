#pragma once

#include "core/Image.h"
#include "core/Result.h"
#include "platform/ScreenCaptureService.h"
#include "platform/Screens.h"

#include <functional>
#include <vector>

namespace quorvel {

// A whole display, or a part of one, asked of the capture service at the
// display's own pixels. Both answer later on the main queue.
class DisplayCapture {
public:
    // With `started`, the frame may be handed to it first, still growing
    // (ScreenCaptureService::captureGrowing).
    static void captureDisplay(ScreenCaptureService& service, const ScreenList& screens, const DisplayInfo& display,
                               std::function<void(Result<Image>)> done, std::function<void(Image)> started = {});
    // One frame of a run (the scrolling session's) under `rect`, global space.
    static void captureRegion(ScreenCaptureService& service, const ScreenList& screens, const DisplayInfo& display,
                              const std::vector<WindowInfo>& excluding, const Rect& rect, const Screen& screen,
                              std::function<void(Result<Image>)> done);
    // What a flow reports when the service lists no display at all.
    static Error noDisplayError();
};

} // namespace quorvel
