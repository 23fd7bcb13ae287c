/*
 * Forwards calls unchanged to PngEncoder and PngReader, so callers need just one header and one
 * namespace.
 */
#pragma once

#include "codec/PngEncoder.h"
#include "codec/PngFormat.h"
#include "codec/PngReader.h"

namespace quorvel {

// The program's PNG: the encoder, the reader and their limits under one name.
namespace Png {

inline std::optional<QByteArray> encode(const Image& image, double scale)
{
    return PngEncoder::encode(image, scale);
}
// Null on failure, even if `sink` has already received some of the bytes.
inline std::shared_ptr<const QByteArray> encodeShared(const Image& image, double scale,
                                                     const PngEncoder::Sink& sink = {})
{
    return PngEncoder::encodeShared(image, scale, sink);
}
// Waits for an encoding that is using the shared scratch memory, then frees that memory and the
// spare output buffer; a later encoding maps its own again.
inline void releaseScratch()
{
    PngEncoder::releaseScratch();
}

inline std::optional<Decoded> decode(const QByteArray& bytes)
{
    return PngReader::decode(bytes);
}
inline std::optional<Header> readHeader(const QByteArray& bytes)
{
    return PngReader::readHeader(bytes);
}
inline bool withinLimits(const Header& header, qsizetype fileBytes)
{
    return PngReader::withinLimits(header, fileBytes);
}
inline std::optional<double> recordedScale(const QByteArray& bytes)
{
    return PngReader::recordedScale(bytes);
}

} // namespace Png
} // namespace quorvel
