/*
 * Runs a blocking backend's slow calls on workers and answers through callbacks on the main
 * thread. Each request allocates a shared result, fills it on a worker while holding the serial
 * mutex, and moves it into the callback afterwards. The capabilities and access calls go straight
 * to the backend on the caller's thread.
 */
#include "QueuedScreenCapture.h"

#include "platform/BlockingScreenCapture.h"
#include "platform/MainQueue.h"

namespace quorvel {

QueuedScreenCapture::QueuedScreenCapture(BlockingScreenCapture& backend, MainQueue& mainQueue)
    : backend_(backend), mainQueue_(mainQueue)
{
}

Capabilities QueuedScreenCapture::capabilities() const
{
    return backend_.capabilities();
}

bool QueuedScreenCapture::preflightAccess()
{
    return backend_.preflightAccess();
}

void QueuedScreenCapture::requestAccess()
{
    backend_.requestAccess();
}

void QueuedScreenCapture::shareableContent(ContentScope scope, std::function<void(Result<ShareableContent>)> done)
{
    // Shared because two separate closures need it; the Error is only a placeholder until the
    // worker assigns the answer.
    auto result = std::make_shared<Result<ShareableContent>>(Error{});
    mainQueue_.runInBackground(
        [backend = &backend_, serial = serial_, scope, result] {
            // The closure shares ownership of the mutex but holds the backend by plain pointer, so
            // the backend must outlive queued work.
            std::lock_guard lock(*serial);
            *result = backend->shareableContent(scope);
        },
        [result, done = std::move(done)] { done(std::move(*result)); });
}

void QueuedScreenCapture::captureImage(const ContentFilter& filter, const CaptureConfiguration& configuration,
                                       std::function<void(Result<Image>)> done)
{
    auto result = std::make_shared<Result<Image>>(Error{});
    // The filter and configuration are copied, as the caller's references may be gone when the
    // worker runs.
    mainQueue_.runInBackground(
        [backend = &backend_, serial = serial_, filter, configuration, result] {
            std::lock_guard lock(*serial);
            *result = backend->captureImage(filter, configuration);
        },
        [result, done = std::move(done)] { done(std::move(*result)); });
}

void QueuedScreenCapture::captureGrowing(const ContentFilter& filter, const CaptureConfiguration& configuration,
                                         std::function<void(Image)> started, std::function<void(Result<Image>)> done)
{
    auto result = std::make_shared<Result<Image>>(Error{});
    // Both answers go through the main queue in the order they were posted.
    mainQueue_.runInBackground(
        [backend = &backend_, serial = serial_, filter, configuration, result, &queue = mainQueue_,
         started = std::move(started)] {
            std::lock_guard lock(*serial);
            *result = backend->captureGrowing(filter, configuration, [&](const Image& growing) {
                // The image is captured by value because this task can run after the callback has
                // returned, while the backend is still writing rows.
                queue.async([started, growing] { started(growing); });
            });
        },
        [result, done = std::move(done)] { done(std::move(*result)); });
}

void QueuedScreenCapture::releaseCaches()
{
    mainQueue_.runInBackground(
        [backend = &backend_, serial = serial_] {
            // Waits for a running capture, so the caches are not released in the middle of it.
            std::lock_guard lock(*serial);
            backend->releaseCaches();
        },
        [] {});
}

} // namespace quorvel
