#include "Image.h"

#include "Parallel.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace quorvel {

namespace {

constexpr std::size_t kRecycleFrom = std::size_t(1) << 20;
constexpr std::size_t kPoolSlots = 3;
constexpr std::size_t kFaultBand = std::size_t(2) << 20;

// Large pixel buffers are mapped on their own rather than taken from malloc:
// unmapping gives them straight back to the system, whichever thread's arena
// malloc would have used.
std::uint8_t* mapBuffer(std::size_t bytes)
{
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    // A frame is written whole, so large pages waste none of it and fault in
    // a fraction of the times.
    ::madvise(p, bytes, MADV_HUGEPAGE);
    // Fresh pages cost a fault each on first touch; faulting them in on
    // several threads at once takes a fraction of the time a single writer
    // would spend. (MADV_POPULATE_WRITE serialises on the address space lock;
    // plain write faults do not.)
    auto* base = static_cast<std::uint8_t*>(p);
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    const std::size_t pages = (bytes + page - 1) / page;
    const int bands = int(std::min<std::size_t>((bytes + kFaultBand - 1) / kFaultBand, std::size_t(workerCount())));
    parallelFor(bands, [&](int i) {
        volatile std::uint8_t* touch = base;
        for (std::size_t k = pages * std::size_t(i) / std::size_t(bands); k < pages * std::size_t(i + 1) / std::size_t(bands); ++k)
            touch[k * page] = 0;
    });
    return base;
}

void unmapBuffer(std::uint8_t* p, std::size_t bytes)
{
    ::munmap(p, bytes);
}

// Released large buffers, kept for the next image of the same size.
class BufferPool {
public:
    std::uint8_t* take(std::size_t bytes)
    {
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < free_.size(); ++i)
            if (free_[i].second == bytes) {
                std::uint8_t* p = free_[i].first;
                free_.erase(free_.begin() + std::ptrdiff_t(i));
                return p;
            }
        return nullptr;
    }
    void give(std::uint8_t* p, std::size_t bytes)
    {
        std::pair<std::uint8_t*, std::size_t> evicted{nullptr, 0};
        {
            std::lock_guard lock(mutex_);
            if (free_.size() == kPoolSlots) {
                evicted = free_.front();
                free_.erase(free_.begin());
            }
            free_.emplace_back(p, bytes);
        }
        if (evicted.first)
            unmapBuffer(evicted.first, evicted.second);
    }
    void clear()
    {
        std::vector<std::pair<std::uint8_t*, std::size_t>> gone;
        {
            std::lock_guard lock(mutex_);
            gone.swap(free_);
        }
        for (auto& [p, bytes] : gone)
            unmapBuffer(p, bytes);
    }
    std::size_t size()
    {
        std::lock_guard lock(mutex_);
        return free_.size();
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<std::uint8_t*, std::size_t>> free_;
};

BufferPool& pool()
{
    static BufferPool* p = new BufferPool; // never destroyed: images may outlive static destruction
    return *p;
}

} // namespace

void Image::releaseRecycledBuffers()
{
    pool().clear();
}

std::size_t Image::recycledBufferCount()
{
    return pool().size();
}

Image Image::allocate(int width, int height, bool zeroed)
{
    if (width <= 0 || height <= 0 || std::int64_t(width) * height > kMaxPixels)
        return {};
    Image img;
    img.bytesPerRow_ = width * 4;
    const std::size_t bytes = std::size_t(img.bytesPerRow_) * std::size_t(height);
    if (bytes >= kRecycleFrom) {
        std::uint8_t* p = pool().take(bytes);
        if (p && zeroed)
            std::memset(p, 0, bytes);
        if (!p)
            p = mapBuffer(bytes); // fresh mappings read as zeros
        if (!p)
            return {};
        img.buffer_ = std::shared_ptr<std::uint8_t[]>(p, [bytes](std::uint8_t* q) { pool().give(q, bytes); });
    } else {
        img.buffer_ = zeroed ? std::shared_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[bytes]())
                             : std::shared_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[bytes]);
        if (!img.buffer_)
            return {};
    }
    img.base_ = img.buffer_.get();
    img.width_ = width;
    img.height_ = height;
    return img;
}

Image Image::create(int width, int height)
{
    return allocate(width, height, true);
}

Image Image::createUninitialized(int width, int height)
{
    return allocate(width, height, false);
}

Image Image::fromQImage(const QImage& source)
{
    if (source.isNull())
        return {};
    const QImage converted = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    Image img = createUninitialized(converted.width(), converted.height());
    if (img.isNull())
        return {};
    for (int y = 0; y < img.height_; ++y)
        std::memcpy(img.mutableRow(y), converted.constScanLine(y), std::size_t(img.bytesPerRow_));
    return img;
}

std::uint32_t Image::pixel(int x, int y) const
{
    std::uint32_t v;
    std::memcpy(&v, row(y) + std::ptrdiff_t(x) * 4, 4);
    return v;
}

Image Image::subImage(const PixelRect& rect) const
{
    if (isNull())
        return {};
    const PixelRect r = rect.intersected({0, 0, width_, height_});
    if (r.width <= 0 || r.height <= 0)
        return {};
    Image img = *this;
    img.base_ = base_ + std::ptrdiff_t(r.y) * bytesPerRow_ + std::ptrdiff_t(r.x) * 4;
    img.width_ = r.width;
    img.height_ = r.height;
    return img;
}

namespace {
void releaseBuffer(void* info)
{
    delete static_cast<std::shared_ptr<std::uint8_t[]>*>(info);
}
} // namespace

QImage Image::toQImage() const
{
    if (isNull())
        return {};
    auto* keep = new std::shared_ptr<std::uint8_t[]>(buffer_);
    const uchar* pixels = base_;
    return QImage(pixels, width_, height_, bytesPerRow_, QImage::Format_ARGB32_Premultiplied, releaseBuffer, keep);
}

QImage Image::paintTarget()
{
    if (isNull())
        return {};
    auto* keep = new std::shared_ptr<std::uint8_t[]>(buffer_);
    return QImage(base_, width_, height_, bytesPerRow_, QImage::Format_ARGB32_Premultiplied, releaseBuffer, keep);
}

bool Image::isOpaque() const
{
    // Every encoding asks this of a whole frame: four pixels at a time, one
    // answer per row (a byte-at-a-time loop stays scalar at -O2).
    using Quad = std::uint32_t __attribute__((vector_size(16)));
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* p = row(y);
        Quad all = {~0u, ~0u, ~0u, ~0u};
        int x = 0;
        for (; x + 4 <= width_; x += 4) {
            Quad v;
            std::memcpy(&v, p + x * 4, 16);
            all &= v;
        }
        std::uint32_t rest = all[0] & all[1] & all[2] & all[3];
        for (; x < width_; ++x)
            rest &= std::uint32_t(p[x * 4 + 3]) << 24;
        if ((rest >> 24) != 0xFF)
            return false;
    }
    return true;
}

bool Image::samePixels(const Image& other) const
{
    if (width_ != other.width_ || height_ != other.height_)
        return false;
    for (int y = 0; y < height_; ++y)
        if (std::memcmp(row(y), other.row(y), std::size_t(width_) * 4) != 0)
            return false;
    return true;
}

} // namespace quorvel
