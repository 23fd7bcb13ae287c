#pragma once

#include "core/Image.h"

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace quorvel {

// PNG with the pixel density recorded as 72 × scale dots per inch (pHYs).
namespace Png {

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
    std::uint64_t rawBytes() const;
};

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

// Encodes on several threads at once, yet yields one ordinary PNG stream.
// Opaque images are written as RGB, others as straight-alpha RGBA.
std::optional<QByteArray> encode(const Image& image, double scale);
// Absent for anything but a PNG within the decoding limits.
std::optional<Decoded> decode(const QByteArray& bytes);
// Frees the encoder's working memory, kept between encodings, when idle.
void releaseScratch();

// The signature and a well-formed IHDR chunk, first as PNG requires.
std::optional<Header> readHeader(const QByteArray& bytes);
// Whether the header alone lets the file be decoded (see the limits).
bool withinLimits(const Header& header, qsizetype fileBytes);
// The density of a pHYs chunk in metres that precedes the image data, when
// its scale lies within these bounds.
constexpr double kMinRecordedScale = 0.25;
constexpr double kMaxRecordedScale = 16.0;
std::optional<double> recordedScale(const QByteArray& bytes);

// Pixels per metre for a scale, and back; the way back rounds to 1/100 so
// that 5669 px/m reads as exactly 2.0.
std::uint32_t pixelsPerMetre(double scale);
double scaleFromPixelsPerMetre(std::uint32_t ppm);

} // namespace Png
} // namespace quorvel
