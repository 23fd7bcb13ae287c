#include "IdleMemoryRelease.h"

#include "codec/Png.h"
#include "core/Image.h"
#include "platform/MainQueue.h"

#include <malloc.h>

namespace quorvel {

namespace {
constexpr int kMapFrom = 1 << 20;
}

IdleMemoryRelease::IdleMemoryRelease(MainQueue& queue, std::function<void()> onMainThread)
    : queue_(queue), onMainThread_(std::move(onMainThread))
{
    // Large blocks (a capture's PNG, its thumbnails) are mapped apart, so that
    // freeing them unmaps them: with glibc's adaptive threshold they would
    // land in the workers' arenas, whose free tops malloc_trim leaves resident.
    // A fixed threshold also trims those arenas whenever their free top grows.
    ::mallopt(M_MMAP_THRESHOLD, kMapFrom);
    ::mallopt(M_TRIM_THRESHOLD, kMapFrom);
}

IdleMemoryRelease::~IdleMemoryRelease()
{
    pending_.cancel();
}

void IdleMemoryRelease::afterActivity()
{
    // A resident program should not keep a 4K capture's buffers for good;
    // the next capture after a pause pays a few milliseconds to take them anew.
    pending_.cancel();
    pending_ = queue_.schedule(kDelay, [this] {
        if (onMainThread_)
            onMainThread_();
        queue_.runInBackground(
            [] {
                Image::releaseRecycledBuffers();
                Png::releaseScratch();
                ::malloc_trim(0);
            },
            [] {});
    });
}

} // namespace quorvel
