#pragma once

#include "platform/ScreenCaptureService.h"

#include <memory>
#include <mutex>

namespace quorvel {

class BlockingScreenCapture;
class MainQueue;

// The asynchronous capture service over a blocking backend: each call runs
// on the main queue's workers, one at a time, and answers on the main thread.
class QueuedScreenCapture : public ScreenCaptureService {
public:
    QueuedScreenCapture(BlockingScreenCapture& backend, MainQueue& mainQueue);

    Capabilities capabilities() const override;
    bool preflightAccess() override;
    void requestAccess() override;
    void shareableContent(ContentScope scope, std::function<void(Result<ShareableContent>)> done) override;
    void captureImage(const ContentFilter& filter, const CaptureConfiguration& configuration,
                      std::function<void(Result<Image>)> done) override;
    void captureGrowing(const ContentFilter& filter, const CaptureConfiguration& configuration,
                        std::function<void(Image)> started, std::function<void(Result<Image>)> done) override;
    void releaseCaches() override;

private:
    BlockingScreenCapture& backend_;
    MainQueue& mainQueue_;
    // The backend keeps one connection and reusable buffers: one call at a time.
    std::shared_ptr<std::mutex> serial_ = std::make_shared<std::mutex>();
};

} // namespace quorvel
