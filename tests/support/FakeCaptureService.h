#pragma once

#include "VirtualMainQueue.h"

#include "core/ImageGrowth.h"
#include "platform/BlockingScreenCapture.h"
#include "platform/QueuedScreenCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel::test {

// A blocking backend that answers with images filled with one colour per
// display and can be told to fail. It fails the test when called from the
// main thread: blocking calls belong on the queue's workers.
class FakeCaptureBackend : public BlockingScreenCapture {
public:
    explicit FakeCaptureBackend(const VirtualMainQueue& queue) : queue_(queue) {}

    bool allowed = true;
    int accessRequests = 0;
    Capabilities caps;
    ShareableContent content;
    std::optional<Error> contentError;
    std::map<std::uint32_t, Error> displayErrors;
    std::vector<std::pair<ContentFilter, CaptureConfiguration>> requests;
    std::vector<ContentScope> contentRequests;

    int cachesReleased = 0;
    // When set, makes the image of every capture (a scrolling page, say).
    std::function<Result<Image>(const ContentFilter&, const CaptureConfiguration&)> produce;

    Capabilities capabilities() const override { return caps; }
    bool preflightAccess() override { return allowed; }
    void requestAccess() override { ++accessRequests; }
    void releaseCaches() override { ++cachesReleased; }
    Result<ShareableContent> shareableContent(ContentScope scope) override
    {
        EXPECT_TRUE(queue_.inBackground()) << "shareableContent blocks; it must not run on the main thread";
        contentRequests.push_back(scope);
        if (contentError)
            return *contentError;
        ShareableContent c = content;
        if (scope == ContentScope::displaysOnly)
            c.windows.clear();
        return c;
    }
    // How a display's frame is handed on while it is made: not at all (a
    // backend that cannot), whole, or abandoned halfway; then the answer is
    // `afterAbandoning` if set, else the frame taken anew.
    enum class Growing { never, whole, abandoned } growing = Growing::never;
    std::optional<Error> afterAbandoning;

    Result<Image> captureGrowing(const ContentFilter& filter, const CaptureConfiguration& config,
                                 const Started& started) override
    {
        Result<Image> frame = captureImage(filter, config);
        if (growing == Growing::never || !frame)
            return frame;
        auto growth = std::make_shared<ImageGrowth>();
        started(frame->growing(growth));
        growth->reach(frame->height() / 2);
        growth->finish(growing == Growing::whole);
        if (growing == Growing::abandoned && afterAbandoning)
            return *afterAbandoning;
        return growing == Growing::whole ? frame : captureImage(filter, config);
    }

    Result<Image> captureImage(const ContentFilter& filter, const CaptureConfiguration& config) override
    {
        EXPECT_TRUE(queue_.inBackground()) << "captureImage blocks; it must not run on the main thread";
        requests.emplace_back(filter, config);
        if (produce)
            return produce(filter, config);
        if (filter.kind == ContentFilter::Kind::display) {
            auto it = displayErrors.find(filter.display.displayID);
            if (it != displayErrors.end())
                return it->second;
        }
        Image image = Image::create(config.width, config.height);
        if (image.isNull())
            return Error{"empty"};
        const std::uint32_t colour = 0xFF000000u | (filter.display.displayID * 0x102030u);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                std::memcpy(image.mutableRow(y) + x * 4, &colour, 4);
        return image;
    }

private:
    const VirtualMainQueue& queue_;
};

// The program's asynchronous service over the fake backend, as the real one
// sits over the X11 backend.
class FakeCaptureService : public FakeCaptureBackend, public QueuedScreenCapture {
public:
    explicit FakeCaptureService(VirtualMainQueue& queue)
        : FakeCaptureBackend(queue), QueuedScreenCapture(static_cast<FakeCaptureBackend&>(*this), queue)
    {
    }
    using FakeCaptureBackend::requests;
    Capabilities capabilities() const override { return caps; }
    bool preflightAccess() override { return allowed; }
    void requestAccess() override { ++accessRequests; }
    using QueuedScreenCapture::captureImage;
    using QueuedScreenCapture::releaseCaches;
    using QueuedScreenCapture::shareableContent;
};

} // namespace quorvel::test
