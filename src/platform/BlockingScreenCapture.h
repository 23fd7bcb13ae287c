#pragma once

#include "platform/ScreenCaptureService.h"

#include <functional>

namespace quorvel {

// A capture backend whose calls block (X11 round trips). Made asynchronous
// by QueuedScreenCapture; calls come from one worker thread at a time.
class BlockingScreenCapture {
public:
    virtual ~BlockingScreenCapture() = default;
    virtual Capabilities capabilities() const = 0;
    virtual bool preflightAccess() = 0;
    virtual void requestAccess() = 0;
    virtual Result<ShareableContent> shareableContent(ContentScope scope) = 0;
    virtual Result<Image> captureImage(const ContentFilter& filter, const CaptureConfiguration& configuration) = 0;
    // The same, handing the image to `started` (on this thread) as soon as
    // it is allocated, growing (Image::growing), when the backend writes it
    // from the top down; it finishes the growth before returning. A backend
    // that cannot never calls `started`.
    using Started = std::function<void(const Image&)>;
    virtual Result<Image> captureGrowing(const ContentFilter& filter, const CaptureConfiguration& configuration,
                                         const Started& /*started*/)
    {
        return captureImage(filter, configuration);
    }
    virtual void releaseCaches() {}
};

} // namespace quorvel
