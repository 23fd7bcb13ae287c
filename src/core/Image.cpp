/*
 * Makes images over shared pixel buffers and hands them out as views, QImages or growing copies
 * that share those pixels. Each creator goes through allocate(), which takes a large buffer from
 * the pool or maps a new one, and uses plain new for a small one. When the last owner of a large
 * buffer goes, its deleter puts the buffer back in the pool. createWrittenDownward() spreads page
 * faults over worker threads while the writer runs. Views keep their source's stride and growth,
 * so reading and waiting work alike on a crop and a frame.
 */
#include "Image.h"
#include "ImageGrowth.h"

#include "AnonymousMapping.h"
#include "FreshPages.h"
#include "Parallel.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace quorvel {

namespace {

// A 512 by 512 image takes 1,048,576 bytes, just enough to be mapped and pooled.
constexpr std::size_t kRecycleFrom = std::size_t(1) << 20;
constexpr std::size_t kPoolSlots = 3;
// Large pixel buffers are mapped on their own rather than taken from malloc;
// a frame is written whole, so large pages waste none of it.
constexpr AnonymousMapping::Options kPixelMapping{.reserve = true, .hugePages = true};

// Released large buffers, kept for the next image of the same size.
class BufferPool {
public:
    AnonymousMapping take(std::size_t bytes)
    {
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < free_.size(); ++i)
            if (free_[i].size() == bytes) {
                AnonymousMapping m = std::move(free_[i]);
                free_.erase(free_.begin() + std::ptrdiff_t(i));
                return m;
            }
        return {};
    }
    void give(AnonymousMapping buffer)
    {
        AnonymousMapping evicted; // unmapped outside the lock
        {
            std::lock_guard lock(mutex_);
            // give() appends at the back and take() keeps the order, so the front is the buffer
            // that has waited longest.
            if (free_.size() == kPoolSlots) {
                evicted = std::move(free_.front());
                free_.erase(free_.begin());
            }
            free_.push_back(std::move(buffer));
        }
    }
    void clear()
    {
        // Declared outside the inner scope, so the buffers are unmapped after the lock is
        // released.
        std::vector<AnonymousMapping> gone;
        {
            std::lock_guard lock(mutex_);
            gone.swap(free_);
        }
    }
    std::size_t size()
    {
        std::lock_guard lock(mutex_);
        return free_.size();
    }

private:
    std::mutex mutex_;
    std::vector<AnonymousMapping> free_;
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

Image Image::allocate(int width, int height, bool zeroed, bool* fresh)
{
    if (fresh)
        *fresh = false;
    // Widened before multiplying, so the product cannot overflow. The limit of 2^28 pixels also
    // keeps width * 4 within an int and the whole buffer within 2^30 bytes.
    if (width <= 0 || height <= 0 || std::int64_t(width) * height > kMaxPixels)
        return {};
    Image img;
    img.bytesPerRow_ = width * 4;
    const std::size_t bytes = std::size_t(img.bytesPerRow_) * std::size_t(height);
    if (bytes >= kRecycleFrom) {
        AnonymousMapping buffer = pool().take(bytes);
        // A recycled buffer still holds its last image's pixels.
        if (!buffer.isNull() && zeroed)
            std::memset(buffer.data(), 0, bytes);
        if (buffer.isNull()) {
            buffer = AnonymousMapping::map(bytes, kPixelMapping); // fresh mappings read as zeros
            if (buffer.isNull())
                return {};
            if (fresh)
                *fresh = true;
            else
                faultIn(buffer.data(), bytes);
        }
        // The deleter carries the byte count because the bare pointer does not tell it, and
        // adopt() needs it to rebuild the mapping for the pool.
        img.buffer_ = std::shared_ptr<std::uint8_t[]>(buffer.release(), [bytes](std::uint8_t* q) {
            pool().give(AnonymousMapping::adopt(q, bytes, kPixelMapping));
        });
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

Image Image::createWrittenDownward(int width, int height, const std::function<void(Image&, const Reach&)>& write)
{
    bool fresh = false;
    Image img = allocate(width, height, false, &fresh);
    if (img.isNull())
        return img;
    // The buffer is recycled, already faulted in or small, so there is nothing to wait for and
    // reach does nothing.
    if (!fresh) {
        write(img, [](int) {});
        return img;
    }
    // Each band is faulted in by whoever claims it first: a worker, from the
    // top down, or the writer when it gets there before any worker did. The
    // writer never writes into a band a worker is still touching.
    enum : std::uint8_t { untouched, claimed, faulted };
    std::uint8_t* const base = img.buffer_.get();
    const std::size_t bytes = std::size_t(img.bytesPerRow_) * std::size_t(height);
    const std::size_t bands = faultBands(bytes);
    std::vector<std::atomic<std::uint8_t>> state(bands);
    // The exchange lets just one thread win a band. Touching writes zeros, so a band touched after
    // the writer had filled it would lose pixels; this is why `write` must call reach() before
    // writing.
    auto claimAndFault = [&](std::size_t band) {
        std::uint8_t expected = untouched;
        if (!state[band].compare_exchange_strong(expected, claimed))
            return false;
        touchPages(base + band * kFaultBand, std::min(kFaultBand, bytes - band * kFaultBand));
        state[band].store(faulted, std::memory_order_release);
        state[band].notify_all();
        return true;
    };
    std::size_t ready = 0; // bands the writer may write into
    // With rows of 7,680 bytes, reach(300) needs 2,304,000 bytes; bands are 2,097,152 bytes, so
    // bands 0 and 1 are made ready and `ready` becomes 2. A later call with a smaller y does
    // nothing.
    const Reach reach = [&](int y) {
        const std::size_t end = std::size_t(std::clamp(y, 0, height)) * std::size_t(img.bytesPerRow_);
        for (; ready < bands && ready * kFaultBand < end; ++ready) {
            if (claimAndFault(ready))
                continue;
            // Another thread holds this band. The acquire load pairs with the release store of
            // `faulted`, so its zeros land before the writer's pixels.
            for (std::uint8_t now = state[ready].load(std::memory_order_acquire); now != faulted;
                 now = state[ready].load(std::memory_order_acquire))
                state[ready].wait(now, std::memory_order_acquire);
        }
    };
    std::atomic<std::size_t> next{0};
    // Part 0 is the writer and the others fault bands in. `state`, `next` and `ready` are locals
    // used by reference, so no part may outlive this call.
    parallelFor(workerCount(), [&](int i) {
        if (i == 0) {
            write(img, reach);
            return;
        }
        for (std::size_t band = next++; band < bands; band = next++)
            claimAndFault(band);
    });
    return img;
}

Image Image::fromQImage(const QImage& source)
{
    if (source.isNull())
        return {};
    const QImage converted = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    Image img = createUninitialized(converted.width(), converted.height());
    if (img.isNull())
        return {};
    // Copied row by row, since the QImage's stride need not equal this image's.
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
    // The view keeps the source's stride. A crop at x 10, y 20 of an image 100 pixels wide starts
    // 20 * 400 + 10 * 4 = 8,040 bytes in.
    Image img = *this;
    img.base_ = base_ + std::ptrdiff_t(r.y) * bytesPerRow_ + std::ptrdiff_t(r.x) * 4;
    img.width_ = r.width;
    img.height_ = r.height;
    img.growthTop_ = growthTop_ + r.y;
    return img;
}

Image Image::growing(std::shared_ptr<const ImageGrowth> growth) const
{
    Image img = *this;
    img.growth_ = std::move(growth);
    // The producer's rows are counted from this image's first row, even if it is itself a view.
    img.growthTop_ = 0;
    return img;
}

bool Image::waitForRows(int rows) const
{
    // A view that starts at row 20 and asks for 5 rows waits for row count 25 of the grown image.
    // Asking beyond the view's height waits for its last row only.
    return !growth_ || growth_->waitFor(growthTop_ + std::min(rows, height_));
}

bool Image::whole() const
{
    return !growth_ || growth_->finishedWhole();
}

bool Image::abandoned() const
{
    return growth_ && growth_->abandoned();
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
    // A heap copy of the shared pointer holds the buffer until Qt calls releaseBuffer() for the
    // last QImage using it.
    auto* keep = new std::shared_ptr<std::uint8_t[]>(buffer_);
    // The const pointer picks QImage's read-only constructor, the one that makes painting detach.
    const uchar* pixels = base_;
    return QImage(pixels, width_, height_, bytesPerRow_, QImage::Format_ARGB32_Premultiplied, releaseBuffer, keep);
}

QImage Image::paintTarget()
{
    if (isNull())
        return {};
    // Painting may lower alpha without passing through mutableRow(), so the word is taken back
    // here.
    knownOpaque_ = false;
    auto* keep = new std::shared_ptr<std::uint8_t[]>(buffer_);
    return QImage(base_, width_, height_, bytesPerRow_, QImage::Format_ARGB32_Premultiplied, releaseBuffer, keep);
}

bool Image::isOpaque() const
{
    if (knownOpaque_)
        return true;
    // An abandoned image counts as not opaque.
    if (!waitForRows(height_))
        return false;
    // Every encoding asks this of a whole frame: four pixels at a time, one
    // answer per row (a byte-at-a-time loop stays scalar at -O2).
    using Quad = std::uint32_t __attribute__((vector_size(16)));
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* p = row(y);
        // A bit survives the ANDs only if every pixel has it set: alphas 0xFF and 0x80 leave 0x80,
        // which fails the row.
        Quad all = {~0u, ~0u, ~0u, ~0u};
        int x = 0;
        for (; x + 4 <= width_; x += 4) {
            Quad v;
            std::memcpy(&v, p + x * 4, 16);
            all &= v;
        }
        std::uint32_t rest = all[0] & all[1] & all[2] & all[3];
        // Up to three pixels remain when the width is not a multiple of four; their alpha byte is
        // moved to the top, where the quads have theirs.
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
    // Compares only the visible width of each row, as a view and a full image may differ in
    // stride. Two null images are equal.
    for (int y = 0; y < height_; ++y)
        if (std::memcmp(row(y), other.row(y), std::size_t(width_) * 4) != 0)
            return false;
    return true;
}

} // namespace quorvel
