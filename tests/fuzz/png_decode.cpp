// The decoder and its limits: nothing beyond them is ever decoded.
#include "codec/Png.h"

#include <cstdlib>

namespace Png = quorvel::Png;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto decoded = Png::decode(bytes);
    if (!decoded)
        return 0;
    // The header is read again from the same bytes, so the decoded image is held against the size
    // they declare.
    const auto header = Png::readHeader(bytes);
    // Written as !(scale > 0), the last test also catches a NaN scale.
    if (!header || !Png::withinLimits(*header, bytes.size()) || decoded->image.width() != int(header->width) ||
        decoded->image.height() != int(header->height) || !(decoded->scale > 0))
        std::abort();
    return 0;
}
