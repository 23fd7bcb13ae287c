#pragma once

#include "Geometry.h"

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

class ImageGrowth;

// A captured bitmap: 32-bit premultiplied BGRA in memory (QImage's
// ARGB32_Premultiplied on little-endian), sRGB. Copies share the pixels;
// sub-images are views into the same buffer, so crops and stitched strips
// copy nothing.
class Image {
public:
    Image() = default;
    // A new, zero-filled (transparent) image; null when the size is not positive or too large.
    static Image create(int width, int height);
    // For producers that write every pixel: the buffer may hold old pixels.
    // Large buffers are recycled, since first-touching fresh memory costs more
    // than a screen grab.
    static Image createUninitialized(int width, int height);
    // The same, for a producer that writes rows from the top down and takes
    // its time doing it (a screen grab waits for the server): a fresh
    // buffer's pages are faulted in on the pool's threads while `write` runs
    // on the caller's, rather than before it starts. `write` calls reach(y)
    // before it writes rows above y. Null when memory runs out, else the
    // image as `write` left it.
    using Reach = std::function<void(int)>;
    static Image createWrittenDownward(int width, int height, const std::function<void(Image&, const Reach&)>& write);
    // Gives the kept buffers back to the system, when the program goes idle.
    static void releaseRecycledBuffers();
    // How many released buffers wait for reuse.
    static std::size_t recycledBufferCount();
    // Takes a deep copy of any QImage, converted to this image's pixel format.
    static Image fromQImage(const QImage& image);

    bool isNull() const { return !buffer_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int bytesPerRow() const { return bytesPerRow_; }

    const std::uint8_t* row(int y) const { return base_ + static_cast<std::ptrdiff_t>(y) * bytesPerRow_; }
    // Writing is meant for the producer of a fresh image, before it is shared.
    std::uint8_t* mutableRow(int y)
    {
        knownOpaque_ = false;
        return base_ + static_cast<std::ptrdiff_t>(y) * bytesPerRow_;
    }
    std::uint32_t pixel(int x, int y) const;

    // Zero-copy view of the part of `rect` that lies inside the image; null when nothing does.
    Image subImage(const PixelRect& rect) const;
    // A QImage that reads these pixels without copying and keeps the buffer
    // alive. It is read-only: painting on it detaches a private copy first,
    // so a frozen snapshot, its history copy and its preview never change.
    QImage toQImage() const;
    // The producer's writable view of a fresh image, before it is shared:
    // what is painted on it lands in this image (and in every copy of it).
    QImage paintTarget();
    // Of a growing image, once its rows are in.
    bool isOpaque() const;
    // The producer's word, once it has written every pixel, that all of them
    // are opaque (a screen grab forces alpha): isOpaque() then reads nothing,
    // which at 4K saves a pass over the whole frame. Copies and sub-images
    // keep the word; writing through this object again takes it back.
    void markOpaque() { knownOpaque_ = true; }
    // Whether that word was given: an answer that reads no pixels.
    bool isKnownOpaque() const { return knownOpaque_; }

    bool samePixels(const Image& other) const;

    // A copy for a reader that takes rows as they come (the encoder), while
    // the producer still writes them and says how far it got through
    // `growth`. Every other reader is handed the whole image later.
    Image growing(std::shared_ptr<const ImageGrowth> growth) const;
    // Waits until rows [0, rows) are written: at once for an image that
    // is not growing; false when its producer gave up.
    bool waitForRows(int rows) const;
    bool growing() const { return growth_ != nullptr; }
    // A growing image whose producer gave up: it will never be whole.
    bool abandoned() const;
    // Every row written, without waiting: true for an image that is not growing.
    bool whole() const;

    // The largest image the program makes or reads; larger sizes fail like an allocation failure.
    static constexpr std::int64_t kMaxPixels = std::int64_t(1) << 28;

private:
    // With `fresh`, a new buffer's pages are left to the caller to fault in, and *fresh says so.
    static Image allocate(int width, int height, bool zeroed, bool* fresh = nullptr);

    std::shared_ptr<std::uint8_t[]> buffer_;
    std::uint8_t* base_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int bytesPerRow_ = 0;
    bool knownOpaque_ = false;
    std::shared_ptr<const ImageGrowth> growth_;
    int growthTop_ = 0; // this view's first row, in the grown image's rows
};

} // namespace quorvel
