#pragma once

#include "codec/PngFormat.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

// PNG with the pixel density recorded as 72 × scale dots per inch (pHYs),
// deflated on several threads at once, yet one ordinary PNG stream.
class PngEncoder {
public:
    // Given the file's bytes in their order while the later ones are still
    // being compressed, one piece at a time, from whichever thread has them.
    using Sink = std::function<void(const std::uint8_t* data, std::size_t size)>;

    // Opaque images are written as RGB, others as straight-alpha RGBA.
    // Absent when the image is null, the scale is not positive, or memory
    // or the compressor fails.
    static std::optional<QByteArray> encode(const Image& image, double scale);
    // The same, into the memory of an earlier encoding that nothing holds any
    // more; these bytes are kept for the next once their last holder lets go.
    // With a sink, the same bytes also go to it as they are made; after a
    // failure what it was given is no PNG.
    static std::shared_ptr<const QByteArray> encodeShared(const Image& image, double scale, const Sink& sink = {});
    // Frees the working memory, kept between encodings, when the program is idle.
    static void releaseScratch();

private:
    static std::optional<QByteArray> encodeInto(const Image& image, double scale, QByteArray png, const Sink& sink);
};

} // namespace quorvel
