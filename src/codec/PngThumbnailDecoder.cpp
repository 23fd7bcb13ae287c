/*
 * Shrinks a PNG while reading it, going forward through the device once. Chunk headers steer the
 * loop: IHDR fixes the sizes and buffers, IDAT data is inflated piece by piece into a buffer of
 * one row, and other chunks are skipped. A full row is unfiltered against the row before it, added
 * to running sums, and then becomes the row before. An output row is written as soon as its last
 * source row has been added, so rows must arrive from top to bottom without gaps.
 */
#include "PngThumbnailDecoder.h"

#include <QFile>

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace quorvel {

namespace {
constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr std::uint32_t kMaxChunkLength = 0x7fffffff;
// IDAT data is read in pieces of this size, so the length a chunk claims never decides how much
// memory is allocated.
constexpr qint64 kReadPiece = 64 * 1024;

std::uint32_t be32(const unsigned char* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// A short read counts as failure, so callers never go on with a partly filled buffer.
bool readExactly(QIODevice& device, void* into, qint64 n)
{
    return device.read(static_cast<char*>(into), n) == n;
}

bool skipBytes(QIODevice& device, qint64 n)
{
    return device.skip(n) == n;
}

struct ChunkHeader {
    std::uint32_t length = 0;
    char type[4] = {};
    bool is(const char* name) const { return std::memcmp(type, name, 4) == 0; }
};

// The length counts the chunk's data alone; the four CRC bytes after it are left for the caller to
// read or skip.
bool readChunkHeader(QIODevice& device, ChunkHeader& header)
{
    unsigned char raw[8];
    if (!readExactly(device, raw, 8))
        return false;
    header.length = be32(raw);
    std::memcpy(header.type, raw + 4, 4);
    return header.length <= kMaxChunkLength;
}

// Undoes one row's filter in place; `prev` is the row above, already unfiltered (zeros for the first).
bool unfilter(unsigned char filter, unsigned char* row, const unsigned char* prev, int stride, int bpp)
{
    switch (filter) {
    case 0:
        return true;
    case 1: {
        // The program's own filter: the running sums stay in registers, since
        // reading back each byte just stored would chain every byte's latency.
        if (bpp == 3) {
            // The first pixel has no left neighbour and stands as stored, so both loops start at
            // the second.
            unsigned char r = row[0], g = row[1], b = row[2];
            for (int i = 3; i + 2 < stride; i += 3) {
                row[i] = r = static_cast<unsigned char>(r + row[i]);
                row[i + 1] = g = static_cast<unsigned char>(g + row[i + 1]);
                row[i + 2] = b = static_cast<unsigned char>(b + row[i + 2]);
            }
        } else {
            // Four bytes at once, added bytewise without carries between them.
            std::uint32_t left;
            std::memcpy(&left, row, 4);
            for (int i = 4; i + 3 < stride; i += 4) {
                std::uint32_t x;
                std::memcpy(&x, row + i, 4);
                // The low seven bits of each byte are added where no carry can leave the byte,
                // then the top bits are put in by exclusive or. For 0xff + 0x02: 0x7f + 0x02 =
                // 0x81, and 0x81 ^ 0x80 = 0x01, the sum modulo 256.
                left = ((x & 0x7f7f7f7fu) + (left & 0x7f7f7f7fu)) ^ ((x ^ left) & 0x80808080u);
                std::memcpy(row + i, &left, 4);
            }
        }
        return true;
    }
    case 2:
        for (int i = 0; i < stride; ++i)
            row[i] = static_cast<unsigned char>(row[i] + prev[i]);
        return true;
    case 3:
        // The missing left neighbour of the first pixel counts as 0, which leaves half of the byte
        // above.
        for (int i = 0; i < bpp; ++i)
            row[i] = static_cast<unsigned char>(row[i] + (prev[i] >> 1));
        for (int i = bpp; i < stride; ++i)
            row[i] = static_cast<unsigned char>(row[i] + ((int(row[i - bpp]) + prev[i]) >> 1));
        return true;
    case 4:
        // Runs left to right because a must already be unfiltered. The neighbour nearest to a + b
        // - c is the predictor, ties going to a, then b. With a = 10, b = 20, c = 10, p is 20 and
        // b is taken.
        for (int i = 0; i < stride; ++i) {
            const int a = i >= bpp ? row[i - bpp] : 0;
            const int b = prev[i];
            const int c = i >= bpp ? prev[i - bpp] : 0;
            const int p = a + b - c;
            const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            const int predictor = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
            row[i] = static_cast<unsigned char>(row[i] + predictor);
        }
        return true;
    default:
        return false;
    }
}

// Sums source rows into output rows: each output pixel is the plain average
// of the source pixels that fall into it (premultiplied, so that transparent
// pixels lend it no colour).
class BoxAverager {
public:
    // Expects `out` to be no larger than the source, so that no output pixel is left without a
    // source pixel to divide by. Column starts are rounded up: 10 source columns into 4 give 0, 3,
    // 5, 8, 10, hence widths of 3, 2, 3 and 2.
    BoxAverager(int width, int height, QImage& out, bool alpha)
        : height_(height), out_(out), alpha_(alpha), columnStart_(std::size_t(out.width()) + 1),
          sums_(std::size_t(out.width()) * 4, 0)
    {
        const int ow = out.width();
        for (int ox = 0; ox <= ow; ++ox)
            columnStart_[std::size_t(ox)] = int((std::int64_t(ox) * width + ow - 1) / ow);
    }

    void addRow(int y, const unsigned char* px)
    {
        const int ow = out_.width();
        for (int ox = 0; ox < ow; ++ox) {
            const int x0 = columnStart_[std::size_t(ox)], x1 = columnStart_[std::size_t(ox) + 1];
            // 32 bits are enough for one row: at the widest side allowed, 32768 × 255 × 255 is
            // 2,130,739,200. The totals over several rows need the 64-bit sums.
            std::uint32_t r = 0, g = 0, b = 0, a = 0;
            if (alpha_) {
                for (const unsigned char* p = px + x0 * 4; p < px + x1 * 4; p += 4) {
                    r += std::uint32_t(p[0]) * p[3];
                    g += std::uint32_t(p[1]) * p[3];
                    b += std::uint32_t(p[2]) * p[3];
                    a += p[3];
                }
            } else {
                for (const unsigned char* p = px + x0 * 3; p < px + x1 * 3; p += 3) {
                    r += p[0];
                    g += p[1];
                    b += p[2];
                }
            }
            std::uint64_t* s = &sums_[std::size_t(ox) * 4];
            s[0] += r;
            s[1] += g;
            s[2] += b;
            s[3] += a;
        }
        ++rows_;
        const int oy = outRow(y);
        // The output row is complete when the next source row maps to another one. With 10 rows
        // into 4, rows are emitted after source rows 2, 4, 7 and 9.
        if (y + 1 == height_ || outRow(y + 1) != oy)
            emitRow(oy);
    }

private:
    int outRow(int y) const { return int(std::int64_t(y) * out_.height() / height_); }

    // Colour sums with alpha carry a factor of up to 255, so dividing by n × 255 gives
    // premultiplied values directly. One opaque red pixel and one transparent pixel give red
    // (65025 + 255) / 510 = 128 and alpha (255 + 1) / 2 = 128.
    void emitRow(int oy)
    {
        auto* dst = reinterpret_cast<QRgb*>(out_.scanLine(oy));
        for (int ox = 0; ox < out_.width(); ++ox) {
            std::uint64_t* s = &sums_[std::size_t(ox) * 4];
            const std::uint64_t n = std::uint64_t(columnStart_[std::size_t(ox) + 1] - columnStart_[std::size_t(ox)]) * rows_;
            const std::uint64_t d = alpha_ ? n * 255 : n;
            auto avg = [d](std::uint64_t v) { return int((v + d / 2) / d); };
            const int a = alpha_ ? int((s[3] + n / 2) / n) : 255;
            // The premultiplied format requires that no colour exceeds its alpha.
            dst[ox] = qRgba(std::min(avg(s[0]), a), std::min(avg(s[1]), a), std::min(avg(s[2]), a), a);
            std::fill(s, s + 4, 0);
        }
        rows_ = 0;
    }

    int height_;
    // Held by reference, so the image must stay in place until the last row has been added.
    QImage& out_;
    bool alpha_;
    // One entry more than there are output columns: column ox covers the source pixels from its
    // own entry up to, but not including, the next.
    std::vector<int> columnStart_;
    std::vector<std::uint64_t> sums_;
    // Source rows summed since the last emitted row; part of the divisor.
    std::uint64_t rows_ = 0;
};

using Status = PngThumbnailDecoder::Status;

struct Inflater {
    z_stream stream{};
    bool ready = false;
    // A preview skips the stream's checksum (a quarter of the work); opening
    // the capture itself decodes it in full and checks everything.
    Inflater() { ready = inflateInit(&stream) == Z_OK && inflateValidate(&stream, 0) == Z_OK; }
    ~Inflater()
    {
        if (ready)
            inflateEnd(&stream);
    }
    // zlib's internal state belongs to this one stream; a copy would end it a second time.
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
};
} // namespace

// The smaller ratio decides, capped at 1. The clamp matters for extreme shapes: 10000 × 10 in a
// box of 100 × 100 scales by 0.01, and the height would round to 0 without it.
QSize PngThumbnailDecoder::fittedSize(QSize source, QSize box)
{
    if (source.isEmpty() || box.isEmpty())
        return {};
    const double s = std::min({double(box.width()) / source.width(), double(box.height()) / source.height(), 1.0});
    return {std::clamp(int(source.width() * s + 0.5), 1, source.width()),
            std::clamp(int(source.height() * s + 0.5), 1, source.height())};
}

PngThumbnailDecoder::Result PngThumbnailDecoder::decode(const QString& path, QSize box)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return decode(file, box);
}

PngThumbnailDecoder::Result PngThumbnailDecoder::decode(QIODevice& device, QSize box)
{
    // The status starts as failed, so each plain return below reports failure.
    Result result;
    unsigned char signature[8];
    if (!readExactly(device, signature, 8) || std::memcmp(signature, kSignature, 8) != 0) {
        result.status = Status::unsupported;
        return result;
    }
    ChunkHeader header;
    // The 13 data bytes and the CRC, which covers the chunk type and the data but not the length.
    unsigned char ihdr[17];
    if (!readChunkHeader(device, header) || !header.is("IHDR") || header.length != 13 || !readExactly(device, ihdr, 17))
        return result;
    const std::uint32_t crc = crc32(crc32(0, reinterpret_cast<const Bytef*>("IHDR"), 4), ihdr, 13);
    if (crc != be32(ihdr + 13))
        return result;
    const std::uint32_t width = be32(ihdr), height = be32(ihdr + 4);
    const int bitDepth = ihdr[8], colourType = ihdr[9], interlace = ihdr[12];
    if (width == 0 || height == 0 || ihdr[10] != 0 || ihdr[11] != 0)
        return result;
    // Checked before the conversions to int, which then cannot overflow, nor can the row stride.
    if (width > std::uint32_t(kMaxSide) || height > std::uint32_t(kMaxSide) ||
        std::int64_t(width) * height > kMaxPixels) {
        result.status = Status::tooLarge;
        return result;
    }
    // Set before the format check, so an unsupported file still reports its size.
    result.sourceSize = QSize(int(width), int(height));
    if (bitDepth != 8 || (colourType != 2 && colourType != 6) || interlace != 0) {
        result.status = Status::unsupported;
        return result;
    }

    const QSize outSize = fittedSize(result.sourceSize, box);
    if (outSize.isEmpty())
        return result;
    QImage out(outSize, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return result;
    const bool alpha = colourType == 6;
    const int bpp = alpha ? 4 : 3;
    const int stride = int(width) * bpp;
    // Each buffer holds the filter byte and one row. The zeros in `previous` serve as the row
    // above the first.
    std::vector<unsigned char> current(std::size_t(stride) + 1), previous(std::size_t(stride) + 1, 0);
    std::vector<unsigned char> input(static_cast<std::size_t>(kReadPiece));
    BoxAverager averager(int(width), int(height), out, alpha);
    Inflater inflater;
    if (!inflater.ready)
        return result;
    z_stream& zs = inflater.stream;

    int y = 0;
    std::size_t filled = 0; // bytes of the current row (filter byte included) inflated so far
    bool streamEnded = false;
    while (y < int(height)) {
        if (!readChunkHeader(device, header) || header.is("IEND"))
            return result; // image data ended early
        // Image data may be split over several IDAT chunks at any byte; the inflater and `filled`
        // carry over from one to the next.
        if (!header.is("IDAT")) {
            if (!skipBytes(device, qint64(header.length) + 4))
                return result;
            continue;
        }
        qint64 left = header.length;
        while (left > 0 && y < int(height)) {
            const qint64 piece = std::min(left, kReadPiece);
            if (!readExactly(device, input.data(), piece))
                return result;
            left -= piece;
            if (streamEnded)
                continue;
            zs.next_in = input.data();
            zs.avail_in = uInt(piece);
            while (zs.avail_in > 0 && y < int(height)) {
                // Output space is limited to the rest of the current row, so one call never runs
                // into the next row. With rows of 301 bytes, a call that yields 200 leaves room
                // for 101.
                zs.next_out = current.data() + filled;
                zs.avail_out = uInt(current.size() - filled);
                const int rc = inflate(&zs, Z_NO_FLUSH);
                if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                    return result;
                filled = current.size() - zs.avail_out;
                if (filled == current.size()) {
                    if (!unfilter(current[0], current.data() + 1, previous.data() + 1, stride, bpp))
                        return result;
                    averager.addRow(y++, current.data() + 1);
                    // Only after the averager has read the row: it becomes the row above, and the
                    // old one is overwritten next.
                    std::swap(current, previous);
                    filled = 0;
                }
                if (rc == Z_STREAM_END) {
                    streamEnded = true;
                    break;
                }
                if (rc == Z_BUF_ERROR)
                    break;
            }
        }
        // With rows still missing, `left` is 0 here, so the skip passes just the CRC.
        if (y < int(height) && (streamEnded || !skipBytes(device, left + 4)))
            return result; // the stream ended short of the last row, or the file did
    }
    result.status = Status::ok;
    result.image = std::move(out);
    return result;
}

} // namespace quorvel
