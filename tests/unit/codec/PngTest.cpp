#include "codec/Png.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>

#include <zlib.h>

using namespace quorvel;

namespace {
// Noise with some flat runs, like text on a page; alpha when asked.
Image sample(int w, int h, bool alpha, unsigned seed = 7)
{
    Image img = Image::create(w, h);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = img.mutableRow(y) + x * 4;
            const std::uint8_t a = alpha ? std::uint8_t(rng() % 256) : 255;
            const bool flat = (x / 16 + y / 5) % 3 == 0;
            for (int c = 0; c < 3; ++c) {
                const std::uint8_t v = flat ? 240 : std::uint8_t(rng() % 256);
                p[c] = std::uint8_t(v * a / 255); // premultiplied
            }
            p[3] = a;
        }
    return img;
}

// Whether every chunk's CRC is zlib's value over its type and data, and the
// chunks end exactly with IEND.
bool chunksCarryZlibCrcs(const QByteArray& png)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(png.constData());
    const auto be32 = [&](std::size_t at) {
        return std::uint32_t(p[at]) << 24 | std::uint32_t(p[at + 1]) << 16 | std::uint32_t(p[at + 2]) << 8 | p[at + 3];
    };
    std::size_t at = 8;
    while (at + 12 <= std::size_t(png.size())) {
        const std::size_t len = be32(at);
        if (at + 12 + len > std::size_t(png.size()) || be32(at + 8 + len) != crc32(0, p + at + 4, uInt(len + 4)))
            return false;
        if (std::memcmp(p + at + 4, "IEND", 4) == 0)
            return at + 12 + len == std::size_t(png.size());
        at += 12 + len;
    }
    return false;
}

// Premultiplied pixels survive straight alpha in the file exactly.
QImage premultiplied(const QImage& q)
{
    return q.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
} // namespace

struct RoundTripCase {
    int width, height;
    bool alpha;
};

class PngRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(PngRoundTrip, DecodesToTheSamePixels)
{
    const auto [w, h, alpha] = GetParam();
    const Image img = sample(w, h, alpha);
    const auto png = Png::encode(img, 2.0);
    ASSERT_TRUE(png);
    // A reader other than ours must accept the stream too.
    QImage viaQt;
    ASSERT_TRUE(viaQt.loadFromData(*png, "PNG"));
    EXPECT_EQ(viaQt.size(), QSize(w, h));
    EXPECT_EQ(premultiplied(viaQt), img.toQImage());
    EXPECT_EQ(viaQt.hasAlphaChannel(), alpha);
    EXPECT_TRUE(chunksCarryZlibCrcs(*png));
    const auto back = Png::decode(*png);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->image.samePixels(img));

    // A file written as the strips finish gets the same bytes, one piece at a time.
    QByteArray streamed;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    const auto shared = Png::encodeShared(img, 2.0, [&](const std::uint8_t* data, std::size_t size) {
        if (inside++ != 0)
            overlapped = true;
        streamed.append(reinterpret_cast<const char*>(data), qsizetype(size));
        --inside;
    });
    ASSERT_TRUE(shared);
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(streamed, *png);
    EXPECT_EQ(*shared, *png);
}

// Run in both deflate builds (make test-zlib), these show that each writes the
// source's pixels, and so that both write the same.
INSTANTIATE_TEST_SUITE_P(Sizes, PngRoundTrip,
                         ::testing::Values(RoundTripCase{1, 1, false}, RoundTripCase{3, 7, true},
                                           // opaque rows around the filter's four-pixel step and its stop
                                           RoundTripCase{6, 3, false}, RoundTripCase{7, 3, false},
                                           RoundTripCase{10, 2, false},
                                           RoundTripCase{257, 129, false}, RoundTripCase{511, 1031, true},
                                           // many strips, each starting from the previous one's window
                                           RoundTripCase{1999, 1201, false}, RoundTripCase{64, 4099, true},
                                           // rows longer than the window: a strip's dictionary is part of a row
                                           RoundTripCase{9001, 150, true},
                                           // a 4K frame, in as many strips as the encoder makes
                                           RoundTripCase{3840, 2160, false}));

// The encoder keeps its working memory between encodings and gives it back
// when the program idles; what comes after either must be the same file,
// whatever size came before (a smaller image must not reuse a larger one's
// strip layout, a larger one must not overrun a smaller one's memory).
TEST(Png, EncodingsAfterOtherSizesAndAfterReleaseAreIdentical)
{
    const Image big = sample(1500, 900, false, 3);
    const Image small = sample(300, 200, true, 4);
    const auto bigFirst = Png::encode(big, 1.0);
    const auto smallFirst = Png::encode(small, 1.0);
    ASSERT_TRUE(bigFirst && smallFirst);
    struct Step {
        const Image* image;
        const QByteArray* expected;
        bool releaseBefore;
    };
    const Step steps[] = {{&big, &*bigFirst, false}, {&small, &*smallFirst, true},
                          {&big, &*bigFirst, true},  {&small, &*smallFirst, false}};
    for (const Step& step : steps) {
        if (step.releaseBefore)
            Png::releaseScratch();
        const auto png = Png::encode(*step.image, 1.0);
        ASSERT_TRUE(png);
        EXPECT_EQ(*png, *step.expected);
    }
    const auto back = Png::decode(*bigFirst);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->image.samePixels(big));
}

// A capture's encoding goes into the memory of the last one once nothing
// holds that: bytes still held elsewhere (a copy on the clipboard) must stay
// as they were, and a smaller file written over a larger one's memory must
// carry none of its bytes.
TEST(Png, SharedEncodingsReuseOnlyMemoryNothingHolds)
{
    const Image big = sample(1500, 900, false, 3);
    const Image small = sample(300, 200, true, 4);
    const auto bigFile = Png::encode(big, 1.0);
    const auto smallFile = Png::encode(small, 1.0);
    ASSERT_TRUE(bigFile && smallFile);

    auto first = Png::encodeShared(big, 1.0);
    ASSERT_TRUE(first);
    const QByteArray held = *first; // shares the bytes, as the clipboard's copy does
    first.reset();
    for (const Image* image : {&small, &big, &small}) {
        const auto png = Png::encodeShared(*image, 1.0);
        ASSERT_TRUE(png);
        EXPECT_EQ(*png, image == &big ? *bigFile : *smallFile);
    }
    EXPECT_EQ(held, *bigFile);
    Png::releaseScratch();
    const auto afterRelease = Png::encodeShared(small, 1.0);
    ASSERT_TRUE(afterRelease);
    EXPECT_EQ(*afterRelease, *smallFile);
}

TEST(Png, DensityReadsBackExactly)
{
    for (double scale : {1.0, 2.0, 3.0}) {
        const auto png = Png::encode(sample(10, 10, false), scale);
        ASSERT_TRUE(png);
        const auto back = Png::decode(*png);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->scale, scale);
        QImage q;
        ASSERT_TRUE(q.loadFromData(*png));
        EXPECT_EQ(q.dotsPerMeterX(), int(Png::pixelsPerMetre(scale)));
    }
    EXPECT_EQ(Png::pixelsPerMetre(2.0), 5669u); // 144 dpi
    EXPECT_EQ(Png::pixelsPerMetre(1.0), 2835u); // 72 dpi
}

// Qt's allocation limit is one setting for the whole process, read by every
// image reader on every thread: decodes, which run on workers, must leave it
// alone; it is raised past Qt's default once, as the program loads, so that
// the largest captures still decode.
TEST(Png, DecodingLeavesQtsProcessWideLimitAlone)
{
    const int loaded = QImageReader::allocationLimit();
    EXPECT_GE(std::int64_t(loaded) << 20, Png::kMaxDecodePixels * 4) << "the tallest 8-bit capture fits";
    const auto png = Png::encode(sample(64, 64, true), 1.0);
    ASSERT_TRUE(png);
    const int someoneElses = loaded + 7;
    QImageReader::setAllocationLimit(someoneElses);
    EXPECT_TRUE(Png::decode(*png));
    EXPECT_EQ(QImageReader::allocationLimit(), someoneElses);
    QImageReader::setAllocationLimit(loaded);
}

TEST(Png, RejectsWhatIsNotAnImage)
{
    EXPECT_FALSE(Png::encode(Image(), 1.0));
    EXPECT_FALSE(Png::encode(sample(4, 4, false), 0.0));
    const auto png = Png::encode(sample(40, 40, false), 1.0);
    ASSERT_TRUE(png);
    EXPECT_FALSE(Png::decode(QByteArray("not a png at all")));
    EXPECT_FALSE(Png::decode(png->left(40)));
    QByteArray corrupt = *png;
    for (qsizetype i = 60; i < corrupt.size() - 12; i += 7)
        corrupt[i] = char(corrupt[i] ^ 0x5A);
    (void)Png::decode(corrupt); // may or may not decode; must not crash
}

namespace {
void appendBE32(QByteArray& out, std::uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.append(char(v >> s));
}

void appendChunk(QByteArray& out, const char* type, const QByteArray& data)
{
    appendBE32(out, std::uint32_t(data.size()));
    const QByteArray body = QByteArray(type, 4) + data;
    out += body;
    appendBE32(out, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
}

// A PNG that declares width × height RGB and carries `idat` as its data.
QByteArray declaring(std::uint32_t width, std::uint32_t height, const QByteArray& idat)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr;
    appendBE32(ihdr, width);
    appendBE32(ihdr, height);
    ihdr.append(char(8)).append(char(2)).append(char(0)).append(char(0)).append(char(0));
    appendChunk(png, "IHDR", ihdr);
    appendChunk(png, "IDAT", idat);
    appendChunk(png, "IEND", {});
    return png;
}
} // namespace

TEST(Png, LimitsAreJudgedFromTheHeaderAlone)
{
    constexpr qsizetype MB = 1 << 20;
    struct Case {
        std::uint32_t width, height;
        qsizetype fileBytes;
        bool decodable;
    } cases[] = {
        {16384, 16384, MB, false},      // the bomb: 268 million pixels
        {7680, 24000, MB, true},        // the tallest scrolling capture of an 8K display
        {7681, 24000, MB, false},
        {40000, 10, MB, false},         // a side no display has
        {4000, 4000, 1024, false},      // more than deflate can expand 1 KiB to
        {4000, 4000, 100 * 1024, true},
    };
    for (const Case& c : cases) {
        const auto header = Png::readHeader(declaring(c.width, c.height, {}));
        ASSERT_TRUE(header);
        EXPECT_EQ(Png::withinLimits(*header, c.fileBytes), c.decodable) << c.width << "x" << c.height;
    }
}

TEST(Png, ADecompressionBombIsRefusedAndARealFlatImageIsNot)
{
    // 1 MB of a valid stream that would inflate to rows of zeros for 16384 × 16384.
    const QByteArray zeros(8 << 20, '\0');
    uLongf size = compressBound(uLong(zeros.size()));
    QByteArray idat(qsizetype(size), '\0');
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(idat.data()), &size, reinterpret_cast<const Bytef*>(zeros.constData()),
                        uLong(zeros.size()), 9),
              Z_OK);
    idat.resize(qsizetype(size));
    idat += QByteArray((1 << 20) - idat.size(), '\0');
    EXPECT_FALSE(Png::decode(declaring(16384, 16384, idat)));

    // Our own encoder's flattest output stays well inside the ratio.
    Image flat = Image::create(4000, 4000);
    for (int y = 0; y < flat.height(); ++y)
        std::fill_n(flat.mutableRow(y), flat.width() * 4, std::uint8_t(255));
    const auto png = Png::encode(flat, 1.0);
    ASSERT_TRUE(png);
    const auto back = Png::decode(*png);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->image.width(), 4000);
}

// A chunk whose length claims more than the file holds (here a suggested-palette chunk
// of 1.9 GB in a file of a few hundred bytes) is refused before the PNG
// library allocates what it claims; so is a file that ends before IEND.
TEST(Png, RefusesChunksThatClaimMoreThanTheFileHolds)
{
    const auto png = Png::encode(sample(4, 2, false), 1.0);
    ASSERT_TRUE(png);
    ASSERT_TRUE(Png::decode(*png));
    QByteArray claiming = *png;
    QByteArray chunk;
    appendBE32(chunk, 0x70756c59u);
    chunk += "sPLT";
    chunk += QByteArray(16, '\0');
    claiming.insert(8 + 25, chunk); // right after the header chunk
    EXPECT_FALSE(Png::decode(claiming));
    EXPECT_FALSE(Png::decode(png->left(png->size() - 12))) << "no IEND";
}
