#include "PngReader.h"

#include <QBuffer>
#include <QImageReader>

#include <zlib.h>

#include <cstring>

namespace quorvel {

namespace {
// Qt's allocation limit, its second guard behind the header checks: 8 bytes
// a pixel covers 16-bit channels. It is one setting for the whole process,
// read by every image reader on every thread, so it is set once, while the
// program loads and before any thread starts, never from a decode.
[[maybe_unused]] const bool kAllocationLimitSet = [] {
    QImageReader::setAllocationLimit(int(Png::kMaxDecodePixels * 8 / (1024 * 1024)) + 1);
    return true;
}();

std::uint32_t readBE32(const unsigned char* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// Walks the chunks after the signature, in order, until `visit(type, data,
// length)` returns false or the file ends; false when a chunk reached on
// the way claims more bytes than the file holds.
template <typename Visit>
bool walkChunks(const QByteArray& bytes, Visit visit)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const std::size_t n = std::size_t(bytes.size());
    std::size_t off = Png::kSignatureBytes;
    while (off + 12 <= n) {
        const std::uint32_t len = readBE32(p + off);
        if (len > n - off - 12)
            return false;
        if (!visit(p + off + 4, p + off + 8, len))
            return true;
        off += 12 + std::size_t(len);
    }
    return true;
}

} // namespace

std::optional<Png::Header> PngReader::readHeader(const QByteArray& bytes)
{
    // Signature, then length 13 and "IHDR", then the 13 bytes and the CRC.
    if (bytes.size() < 8 + 8 + 13 + 4 || std::memcmp(bytes.constData(), Png::kSignature, Png::kSignatureBytes) != 0)
        return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + Png::kSignatureBytes;
    if (readBE32(p) != 13 || std::memcmp(p + 4, "IHDR", 4) != 0)
        return std::nullopt;
    if (readBE32(p + 8 + 13) != std::uint32_t(crc32(0, p + 4, 4 + 13)))
        return std::nullopt;
    Png::Header h;
    h.width = readBE32(p + 8);
    h.height = readBE32(p + 12);
    h.bitDepth = p[16];
    h.colorType = p[17];
    h.interlaced = p[20] == 1;
    const bool depthFits = (h.colorType == 0 && (h.bitDepth == 1 || h.bitDepth == 2 || h.bitDepth == 4 ||
                                                 h.bitDepth == 8 || h.bitDepth == 16)) ||
                           (h.colorType == 3 && (h.bitDepth == 1 || h.bitDepth == 2 || h.bitDepth == 4 ||
                                                 h.bitDepth == 8)) ||
                           ((h.colorType == 2 || h.colorType == 4 || h.colorType == 6) &&
                            (h.bitDepth == 8 || h.bitDepth == 16));
    if (h.width == 0 || h.height == 0 || h.width > 0x7fffffffu || h.height > 0x7fffffffu || !depthFits ||
        p[18] != 0 || p[19] != 0 || p[20] > 1)
        return std::nullopt;
    return h;
}

bool PngReader::withinLimits(const Png::Header& header, qsizetype fileBytes)
{
    if (header.width > Png::kMaxDecodeSide || header.height > Png::kMaxDecodeSide)
        return false;
    if (std::int64_t(header.width) * std::int64_t(header.height) > Png::kMaxDecodePixels)
        return false;
    return fileBytes > 0 && header.rawBytes() / Png::kMaxExpansion <= std::uint64_t(fileBytes);
}

std::optional<double> PngReader::recordedScale(const QByteArray& bytes)
{
    std::optional<double> recorded;
    walkChunks(bytes, [&recorded](const unsigned char* type, const unsigned char* data, std::uint32_t len) {
        if (std::memcmp(type, "IDAT", 4) == 0)
            return false;
        if (std::memcmp(type, "pHYs", 4) != 0 || len != 9)
            return true;
        // A density no display has (it would round to a scale of 0, or to
        // one that cannot be written back) is no density.
        const double scale = Png::scaleFromPixelsPerMetre(readBE32(data));
        if (data[8] == 1 && scale >= Png::kMinRecordedScale && scale <= Png::kMaxRecordedScale)
            recorded = scale;
        return false;
    });
    return recorded;
}

namespace {
// Whether every chunk up to the end lies within the file: the PNG library
// allocates what a chunk claims before it reads a byte of it, gigabytes for
// a damaged length.
bool chunksFit(const QByteArray& bytes)
{
    bool ended = false;
    const bool fit = walkChunks(bytes, [&ended](const unsigned char* type, const unsigned char*, std::uint32_t) {
        ended = std::memcmp(type, "IEND", 4) == 0;
        return !ended;
    });
    return fit && ended;
}
} // namespace

std::optional<Png::Decoded> PngReader::decode(const QByteArray& bytes)
{
    const auto header = readHeader(bytes);
    if (!header || !withinLimits(*header, bytes.size()) || !chunksFit(bytes))
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImageReader reader(&buffer, "png");
    const QSize size = reader.size();
    if (!size.isValid() || std::int64_t(size.width()) != header->width || std::int64_t(size.height()) != header->height)
        return std::nullopt;
    QImage q;
    if (!reader.read(&q) || q.isNull())
        return std::nullopt;
    Png::Decoded d;
    d.image = Image::fromQImage(q);
    if (d.image.isNull())
        return std::nullopt;
    d.scale = recordedScale(bytes).value_or(1.0);
    return d;
}

} // namespace quorvel
