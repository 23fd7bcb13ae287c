// The density chunk reader: any scale it gives can be written back.
#include "codec/Png.h"

#include <cmath>
#include <cstdlib>

namespace Png = quorvel::Png;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto scale = Png::recordedScale(bytes)) {
        if (!std::isfinite(*scale) || *scale < Png::kMinRecordedScale || *scale > Png::kMaxRecordedScale)
            std::abort();
        if (Png::scaleFromPixelsPerMetre(Png::pixelsPerMetre(*scale)) != *scale)
            std::abort();
    }
    (void)Png::readHeader(bytes);
    return 0;
}
