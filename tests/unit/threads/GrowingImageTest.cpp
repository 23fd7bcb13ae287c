// The encoder deflates a frame while a grab still writes it (run under
// ThreadSanitizer too): rows are read only once their producer let them go.
#include "codec/Png.h"
#include "core/Image.h"
#include "core/ImageGrowth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <thread>

using namespace quorvel;

namespace {
Image noise(int w, int h, bool alpha)
{
    Image img = Image::create(w, h);
    std::mt19937 rng(11);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = img.mutableRow(y) + x * 4;
            const std::uint8_t a = alpha ? std::uint8_t(rng() % 256) : 255;
            for (int c = 0; c < 3; ++c)
                p[c] = std::uint8_t((x / 8 + y / 4) % 3 == 0 ? a : (rng() % 256) * a / 255); // premultiplied
            p[3] = a;
        }
    return img;
}
} // namespace

// A frame encoded while another thread still writes it, band by band as a
// grab does, comes out as the same file as the finished frame; one whose
// producer gives up halfway gives none.
TEST(GrowingImage, EncodesAsTheWholeOrNotAtAll)
{
    struct Row {
        const char* name;
        bool alpha;
        bool givesUp;
    };
    for (const Row row : {Row{"opaque, marked as a grab marks it", false, false}, Row{"with alpha", true, false},
                          Row{"given up halfway", false, true}}) {
        const Image whole = noise(700, 600, row.alpha);
        const auto expected = Png::encode(whole, 2.0);
        ASSERT_TRUE(expected);
        Image frame = Image::create(whole.width(), whole.height());
        auto growth = std::make_shared<ImageGrowth>();
        Image growing = frame.growing(growth);
        if (!row.alpha)
            growing.markOpaque();
        std::thread producer([&] {
            constexpr int kBand = 37;
            for (int y = 0; y < whole.height(); y += kBand) {
                if (row.givesUp && y >= whole.height() / 2) {
                    growth->finish(false);
                    return;
                }
                for (int r = y; r < std::min(whole.height(), y + kBand); ++r)
                    std::memcpy(frame.mutableRow(r), whole.row(r), std::size_t(whole.width()) * 4);
                growth->reach(y + kBand);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            growth->finish(true);
        });
        QByteArray streamed;
        const auto png = Png::encodeShared(growing, 2.0, [&](const std::uint8_t* data, std::size_t size) {
            streamed.append(reinterpret_cast<const char*>(data), qsizetype(size));
        });
        producer.join();
        if (row.givesUp) {
            EXPECT_FALSE(png) << row.name;
            EXPECT_TRUE(growing.abandoned()) << row.name;
            continue;
        }
        ASSERT_TRUE(png) << row.name;
        EXPECT_EQ(*png, *expected) << row.name;
        EXPECT_EQ(streamed, *expected) << row.name;
    }
}
