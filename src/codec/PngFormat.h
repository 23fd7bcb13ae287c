#pragma once

#include "core/Image.h"

#include <cmath>
#include <cstdint>

namespace quorvel::Png {

// What the encoder and the readers share: the limits, the header, the density.

struct Decoded {
    Image image;
    double scale = 1.0; // 1.0 when the file records no density
};

// What a file declares in its IHDR chunk, read without decoding anything.
struct Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitDepth = 0;
    int colorType = 0;
    bool interlaced = false;
    // The filtered image data that the compressed stream must inflate to.
    std::uint64_t rawBytes() const
    {
        static constexpr int kChannels[7] = {1, 0, 3, 1, 2, 0, 4}; // by colour type
        const int channels = colorType >= 0 && colorType < 7 ? kChannels[colorType] : 0;
        const std::uint64_t bitsPerRow = std::uint64_t(width) * std::uint64_t(channels) * std::uint64_t(bitDepth);
        // One filter byte per row (interlacing adds a little; this is a lower bound).
        return std::uint64_t(height) * (1 + (bitsPerRow + 7) / 8);
    }
};

inline constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
constexpr int kSignatureBytes = 8;

// Decoding limits. Files come from the history folder and from anyone who
// put a file there, so a file is judged by its header before any pixel is
// inflated: a small file that declares a huge image is refused at once.
// The largest image Quorvel itself makes is a scrolling capture of 24000
// rows across an 8K display; every reader of the program's images (the full
// decoder and the history thumbnails) takes these limits from here.
constexpr std::int64_t kLargestImageWidth = 7680;
constexpr std::int64_t kLargestImageHeight = 24000;
constexpr std::int64_t kMaxDecodePixels = kLargestImageWidth * kLargestImageHeight;
// A side beyond the tallest stitch, which still leaves room for a desktop of several displays side by side.
constexpr std::uint32_t kMaxDecodeSide = 32768;
static_assert(kMaxDecodeSide >= kLargestImageHeight && kMaxDecodeSide >= kLargestImageWidth);
// Deflate cannot expand beyond about 1032 to 1; a file that claims more is a lie.
constexpr std::uint64_t kMaxExpansion = 1100;

// The densities a pHYs chunk may record and still be read as a scale.
constexpr double kMinRecordedScale = 0.25;
constexpr double kMaxRecordedScale = 16.0;

// Pixels per metre for a scale, and back; the way back rounds to 1/100 so
// that 5669 px/m reads as exactly 2.0.
inline std::uint32_t pixelsPerMetre(double scale)
{
    return std::uint32_t(std::lround(72.0 * scale / 0.0254));
}

inline double scaleFromPixelsPerMetre(std::uint32_t ppm)
{
    return std::round(double(ppm) * 0.0254 / 72.0 * 100.0) / 100.0;
}

} // namespace quorvel::Png
