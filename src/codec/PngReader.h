#pragma once

#include "codec/PngFormat.h"

#include <QByteArray>

#include <optional>

namespace quorvel {

// Reads PNG files within the decoding limits, each judged by its header and
// its chunk lengths before anything is inflated.
class PngReader {
public:
    // Absent for anything but a PNG within the decoding limits.
    static std::optional<Png::Decoded> decode(const QByteArray& bytes);
    // The signature and a well-formed IHDR chunk, first as PNG requires.
    static std::optional<Png::Header> readHeader(const QByteArray& bytes);
    // Whether the header alone lets the file be decoded (see the limits).
    static bool withinLimits(const Png::Header& header, qsizetype fileBytes);
    // The density of a pHYs chunk in metres that precedes the image data,
    // when its scale lies within the recorded bounds.
    static std::optional<double> recordedScale(const QByteArray& bytes);
};

} // namespace quorvel
