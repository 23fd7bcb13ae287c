#pragma once

#include "platform/ScreenCaptureService.h"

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
    virtual void releaseCaches() {}
};

} // namespace quorvel
