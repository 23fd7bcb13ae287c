#include "codec/Png.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include <random>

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
    const auto back = Png::decode(*png);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->image.samePixels(img));
}

INSTANTIATE_TEST_SUITE_P(Sizes, PngRoundTrip,
                         ::testing::Values(RoundTripCase{1, 1, false}, RoundTripCase{3, 7, true},
                                           RoundTripCase{257, 129, false}, RoundTripCase{511, 1031, true},
                                           // many strips, each starting from the previous one's window
                                           RoundTripCase{1999, 1201, false}, RoundTripCase{64, 4099, true}));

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
