/*
 * Checks the reduced-size PNG decoder against Qt's full decode, against pixels known in advance
 * and at its size limits. The images come from pattern() through a real encoder, or from bytes put
 * together with chunk(), which allows files an encoder would not write, such as a huge header over
 * a few rows. They reach the decoder from memory through decodeBytes(); the last test uses files
 * on disk, to check how ThumbnailLoader takes over when the decoder answers unsupported.
 */
#include "codec/PngThumbnailDecoder.h"

#include "codec/Png.h"
#include "history/ThumbnailLoader.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>

using namespace quorvel;
using Status = PngThumbnailDecoder::Status;

namespace {
// Smooth gradients and waves, with alpha from clear to opaque when asked:
// hard edges would measure the two filters' edges rather than the decoding.
QImage pattern(int w, int h, bool alpha)
{
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Alpha runs from 0 to exactly 255 at x = w - 1. The max() keeps a one-pixel width
            // from dividing by zero; its only pixel is then clear.
            const int a = alpha ? x * 255 / std::max(1, w - 1) : 255;
            const int wave = int(128 + 100 * std::sin(x / 9.0) * std::cos(y / 13.0));
            img.setPixel(x, y, qRgba(x * 255 / w, y * 255 / h, wave, a));
        }
    return img;
}

QByteArray qtPng(const QImage& img)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

PngThumbnailDecoder::Result decodeBytes(const QByteArray& bytes, QSize box)
{
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    return PngThumbnailDecoder::decode(buf, box);
}

// Lays a chunk out as length, type, data and CRC, both numbers big-endian. The length counts the
// data alone but the CRC covers type and data, so an IHDR has a length of 13, a CRC over 17 bytes
// and 25 bytes in all. Four characters are read from type.
QByteArray chunk(const char* type, const QByteArray& data)
{
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), out.data());
    const QByteArray body = QByteArray(type, 4) + data;
    out += body;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))),
                          crc.data());
    return out + crc;
}

// A PNG whose header claims w × h RGBA pixels over `rows` rows of zeros.
QByteArray claimedPng(quint32 w, quint32 h, int rows)
{
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(w, ihdr.data());
    qToBigEndian<quint32>(h, ihdr.data() + 4);
    ihdr[8] = 8;
    ihdr[9] = 6;
    // Each row is a filter byte, 0 for none, and w * 4 bytes of pixels: 200 rows of 300 take 200 *
    // 1201 = 240,200 bytes. The cap bounds the test's own memory.
    const QByteArray raw(qsizetype(std::min<quint64>(quint64(rows) * (w * 4 + 1), 1 << 24)), '\0');
    // qCompress() puts a four-byte length before the zlib stream; IDAT holds the bare stream, so
    // mid(4) drops it.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", qCompress(raw).mid(4)) +
           chunk("IEND", {});
}
} // namespace

struct ThumbCase {
    int w, h;
    bool alpha;
    QSize box;
    QSize expected;
};

class ReducedDecode : public ::testing::TestWithParam<ThumbCase> {};

// Against Qt's full decode scaled down smoothly: both are area averages, so
// they agree up to rounding and how each shares out a source pixel that
// straddles two output pixels (here, half a source pixel of a gradient).
TEST_P(ReducedDecode, MatchesAFullDecodeScaledDown)
{
    const ThumbCase& c = GetParam();
    const QImage source = pattern(c.w, c.h, c.alpha);
    const QByteArray encodings[] = {*Png::encode(Image::fromQImage(source), 1.0), qtPng(source)};
    for (const QByteArray& png : encodings) {
        const auto result = decodeBytes(png, c.box);
        ASSERT_EQ(result.status, Status::ok);
        ASSERT_EQ(result.image.size(), c.expected);
        EXPECT_EQ(result.sourceSize, QSize(c.w, c.h));
        // Premultiplied before scaling, so that a clear pixel's colour carries no weight in the
        // average; the decoder's pixels are compared in the same form.
        const QImage reference = QImage::fromData(png)
                                     .convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                     .scaled(c.expected, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        double sum = 0;
        int worst = 0;
        for (int y = 0; y < c.expected.height(); ++y)
            for (int x = 0; x < c.expected.width(); ++x) {
                const QRgb a = result.image.pixel(x, y), b = reference.pixel(x, y);
                for (int shift : {0, 8, 16, 24}) {
                    const int d = std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff));
                    worst = std::max(worst, d);
                    sum += d;
                }
            }
        const double mean = sum / (4.0 * c.expected.width() * c.expected.height());
        EXPECT_LT(mean, 4.0) << c.w << "x" << c.h;
        EXPECT_LE(worst, 24) << c.w << "x" << c.h;
    }
}

INSTANTIATE_TEST_SUITE_P(
    OddSizes, ReducedDecode,
    ::testing::Values(ThumbCase{37, 23, true, {10, 10}, {10, 6}}, ThumbCase{401, 157, true, {64, 64}, {64, 25}},
                      ThumbCase{3, 500, false, {50, 50}, {1, 50}}, ThumbCase{255, 255, false, {300, 200}, {200, 200}},
                      ThumbCase{1, 1, true, {184, 115}, {1, 1}}, ThumbCase{17, 9, true, {200, 200}, {17, 9}},
                      ThumbCase{1283, 731, false, {368, 230}, {368, 210}}));

// Rows filtered in turn with each of the five filter types, by the
// encoder's rules: at its own size nothing is averaged, so every pixel must
// come back (premultiplied, within its rounding).
QByteArray pngWithEveryFilter(const QImage& img, bool alpha)
{
    const int bpp = alpha ? 4 : 3, stride = img.width() * bpp;
    QByteArray raw, prev(stride, '\0'), filtered;
    for (int y = 0; y < img.height(); ++y) {
        QByteArray row;
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            row += char(qRed(p));
            row += char(qGreen(p));
            row += char(qBlue(p));
            if (alpha)
                row += char(qAlpha(p));
        }
        const int type = y % 5;
        raw += char(type);
        for (int i = 0; i < stride; ++i) {
            // The neighbours are a to the left, b above and c above left, one whole pixel apart
            // and taken from unfiltered bytes; outside the image they count as 0.
            const int a = i >= bpp ? uchar(row[i - bpp]) : 0, b = uchar(prev[i]), c = i >= bpp ? uchar(prev[i - bpp]) : 0;
            // Distances of the Paeth estimate a + b - c from a, b and c. With a = 10, b = 20, c =
            // 12 the estimate is 18 and the distances are 8, 2 and 6, so b is chosen; ties go to
            // a, then b.
            const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
            const int predictor[] = {0, a, b, (a + b) / 2, (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c)};
            // The difference wraps modulo 256, and so does the addition that undoes it: 5 less a
            // predictor of 20 is stored as 241, and 241 + 20 gives 5 again.
            raw += char(uchar(row[i]) - predictor[type]);
        }
        prev = row;
    }
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(quint32(img.width()), ihdr.data());
    qToBigEndian<quint32>(quint32(img.height()), ihdr.data() + 4);
    ihdr[8] = 8;
    ihdr[9] = alpha ? 6 : 2;
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", qCompress(raw).mid(4)) +
           chunk("IEND", {});
}

TEST(ReducedDecodeExact, EveryFilterTypeComesBackAtItsOwnSize)
{
    for (bool alpha : {false, true}) {
        QImage img = pattern(53, 40, alpha);
        unsigned seed = 7;
        for (int y = 0; y < img.height(); ++y)
            for (int x = y % 3; x < img.width(); x += 3) {
                // Noise on every third pixel, shifted by row, gives the predictors large steps and
                // wrap-around. The fixed seed repeats the same picture on each run, and x * 4
                // stays within 208 for 53 columns.
                seed = seed * 1103515245u + 12345u;
                img.setPixel(x, y, qRgba(int(seed >> 24), int(seed >> 16) & 0xff, x * 4, alpha ? int(seed >> 8) & 0xff : 255));
            }
        const auto result = decodeBytes(pngWithEveryFilter(img, alpha), {1000, 1000});
        ASSERT_EQ(result.status, Status::ok);
        ASSERT_EQ(result.image.size(), img.size());
        int worst = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                for (int shift : {0, 8, 16, 24})
                    worst = std::max(worst, std::abs(int((result.image.pixel(x, y) >> shift) & 0xff) -
                                                     int((qPremultiply(img.pixel(x, y)) >> shift) & 0xff)));
        EXPECT_LE(worst, 1) << (alpha ? "RGBA" : "RGB");
    }
}

// Each header claims more rows than the two that follow, so tooLarge instead of failed shows that
// the size is judged before the rows run out. 40000 × 4 is extreme in width alone, 4 × 32769 in
// height alone, and 16384 × 16385 is one row past 2^28 pixels.
TEST(ReducedDecodeLimits, ABombIsRefusedFromItsHeader)
{
    for (auto [w, h] : {std::pair<quint32, quint32>{100000, 100000}, {40000, 4}, {4, 32769}, {16384, 16385}, {7680, 24001}}) {
        const auto r = decodeBytes(claimedPng(w, h, 2), {200, 150});
        EXPECT_EQ(r.status, Status::tooLarge) << w << "x" << h;
        EXPECT_TRUE(r.image.isNull());
    }
}

// The tallest scrolling capture gets its tile like any other image.
TEST(ReducedDecodeLimits, TheTallestStitchIsDecoded)
{
    const int tallest = int(Png::kLargestImageHeight);
    const auto r = decodeBytes(claimedPng(40, quint32(tallest), tallest), {184, 115});
    ASSERT_EQ(r.status, Status::ok);
    EXPECT_EQ(r.sourceSize, QSize(40, tallest));
    EXPECT_EQ(r.image.size(), QSize(1, 115));
    EXPECT_EQ(decodeBytes(claimedPng(7680, quint32(tallest), 2), {184, 115}).status, Status::failed)
        << "within the limits, so judged by its (missing) rows";
}

// One missing row out of 200 is a failure, not a thumbnail with a gap; the complete twin shows
// that the header and stream are otherwise accepted. Bytes without the PNG signature are
// unsupported instead.
TEST(ReducedDecodeLimits, MissingRowsFail)
{
    EXPECT_EQ(decodeBytes(claimedPng(300, 200, 199), {50, 50}).status, Status::failed);
    EXPECT_EQ(decodeBytes(claimedPng(300, 200, 200), {50, 50}).status, Status::ok);
    const QByteArray whole = *Png::encode(Image::fromQImage(pattern(90, 60, true)), 1.0);
    EXPECT_EQ(decodeBytes(whole.left(whole.size() / 2), {50, 50}).status, Status::failed);
    EXPECT_EQ(decodeBytes("GIF89a", {50, 50}).status, Status::unsupported);
}

// Other kinds of PNG go to Qt's reader, still at the reduced size; whatever
// fails to decode gives a null thumbnail.
TEST(ThumbnailLoaderDecode, FallsBackForOtherFormatsAndFailsQuietly)
{
    QTemporaryDir tmp;
    auto write = [&](const QString& name, const QByteArray& bytes) {
        const QString path = tmp.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    };
    const QImage deep = pattern(120, 80, true).convertToFormat(QImage::Format_RGBA64);
    const QImage indexed = pattern(120, 80, false).convertToFormat(QImage::Format_Indexed8);
    for (const QImage& img : {deep, indexed}) {
        const QString path = write(QStringLiteral("other.png"), qtPng(img));
        ASSERT_EQ(PngThumbnailDecoder::decode(path, {60, 60}).status, Status::unsupported);
        EXPECT_EQ(ThumbnailLoader::decode(path, {60, 60}).size(), QSize(60, 40));
    }
    // The bomb must come back null through the loader too: a full decode would need 100000 *
    // 100000 * 4 bytes, 40 GB.
    EXPECT_TRUE(ThumbnailLoader::decode(write(QStringLiteral("bomb.png"), claimedPng(100000, 100000, 1)), {60, 60}).isNull());
    EXPECT_TRUE(ThumbnailLoader::decode(write(QStringLiteral("junk.png"), "junk"), {60, 60}).isNull());
    EXPECT_TRUE(ThumbnailLoader::decode(tmp.filePath(QStringLiteral("gone.png")), {60, 60}).isNull());
}
