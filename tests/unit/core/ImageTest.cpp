#include "core/Image.h"
#include "core/Preferences.h"

#include "support/MemoryUserDefaults.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace quorvel;

TEST(Image, PaintingOnTheReadOnlyViewLeavesTheSharedPixelsAlone)
{
    Image snapshot = Image::create(8, 8);
    const Image historyCopy = snapshot; // shares the buffer
    QImage view = snapshot.toQImage();
    QPainter painter(&view);
    painter.fillRect(0, 0, 8, 8, Qt::red);
    painter.end();
    EXPECT_EQ(view.pixel(3, 3), QColor(Qt::red).rgba()) << "the painter got its own copy";
    EXPECT_EQ(snapshot.pixel(3, 3), 0u);
    EXPECT_EQ(historyCopy.pixel(3, 3), 0u);
}

TEST(Image, ThePaintTargetWritesIntoTheImage)
{
    Image fresh = Image::create(4, 4);
    QImage target = fresh.paintTarget();
    QPainter painter(&target);
    painter.fillRect(0, 0, 4, 4, QColor(0, 0, 255));
    painter.end();
    EXPECT_EQ(fresh.pixel(1, 1), 0xFF0000FFu);
}

// Large buffers go back to a pool when their last image goes, and the pool
// is emptied when the program idles: a recycled buffer must not leak the old
// pixels into an image meant to start transparent, and an emptied pool must
// still hand out working buffers.
TEST(Image, RecycledAndReleasedBuffersStartAsPromised)
{
    constexpr int w = 1024, h = 600; // well past the size that is recycled
    Image::releaseRecycledBuffers();
    for (int round = 0; round < 2; ++round) {
        {
            Image dirty = Image::createUninitialized(w, h);
            ASSERT_FALSE(dirty.isNull());
            for (int y = 0; y < h; ++y)
                std::fill_n(dirty.mutableRow(y), w * 4, std::uint8_t(0xAB));
        }
        EXPECT_EQ(Image::recycledBufferCount(), 1u);
        const Image clean = Image::create(w, h);
        EXPECT_EQ(Image::recycledBufferCount(), 0u) << "the kept buffer is reused";
        bool zero = true;
        for (int y = 0; y < h && zero; ++y)
            zero = std::all_of(clean.row(y), clean.row(y) + w * 4, [](std::uint8_t b) { return b == 0; });
        EXPECT_TRUE(zero) << "round " << round;
        Image::releaseRecycledBuffers();
    }
    Image::releaseRecycledBuffers();
    EXPECT_EQ(Image::recycledBufferCount(), 0u);
    const Image fresh = Image::create(w, h);
    ASSERT_FALSE(fresh.isNull());
    EXPECT_EQ(fresh.pixel(w - 1, h - 1), 0u);
}

// The check reads several pixels at once: a translucent pixel must be found
// wherever it sits, in the wide part of a row or its tail, and in a view
// whose rows are longer than its width.
TEST(Image, OpaqueOnlyWhenEveryPixelIs)
{
    for (int w = 1; w <= 9; ++w) {
        Image whole = Image::create(w + 3, 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < w + 3; ++x)
                whole.mutableRow(y)[x * 4 + 3] = 0xFF;
        const Image view = whole.subImage({1, 0, w, 3});
        EXPECT_TRUE(view.isOpaque()) << "width " << w;
        for (int x = 0; x < w; ++x) {
            std::uint8_t& alpha = whole.mutableRow(2)[(x + 1) * 4 + 3];
            alpha = 0xFE;
            EXPECT_FALSE(view.isOpaque()) << "width " << w << ", translucent at " << x;
            alpha = 0xFF;
        }
        whole.mutableRow(1)[3] = 0; // beside the view: not its pixel
        EXPECT_TRUE(view.isOpaque()) << "width " << w;
    }
}

// A frame is written while workers fault its fresh pages in: no page a
// worker touches may lose what the writer put there, whether the buffer is
// fresh or recycled, and a writer that stops early leaves nothing waiting.
TEST(Image, AFrameWrittenWhileItsPagesFaultInKeepsEveryPixel)
{
    constexpr int w = 1500, h = 1500; // several fault bands
    auto pattern = [](int x, int y) { return std::uint32_t(x * 2654435761u ^ y * 40503u) | 0xFF000000u; };
    struct Case {
        const char* name;
        bool recycled;
        int stopAt; // rows written before the writer gives up
    } cases[] = {{"fresh", false, h}, {"recycled", true, h}, {"fresh, stops early", false, 200}};
    for (const Case& c : cases) {
        Image::releaseRecycledBuffers();
        if (c.recycled)
            Image::createUninitialized(w, h); // leaves its buffer for the next
        int reached = 0;
        const Image frame = Image::createWrittenDownward(w, h, [&](Image& out, const Image::Reach& reach) {
            for (int y0 = 0; y0 < c.stopAt; y0 += 64) {
                const int y1 = std::min(y0 + 64, c.stopAt);
                reach(y1);
                reached = y1;
                for (int y = y0; y < y1; ++y)
                    for (int x = 0; x < w; ++x) {
                        const std::uint32_t v = pattern(x, y);
                        std::memcpy(out.mutableRow(y) + x * 4, &v, 4);
                    }
            }
        });
        ASSERT_FALSE(frame.isNull()) << c.name;
        EXPECT_EQ(reached, c.stopAt) << c.name;
        int wrong = 0;
        for (int y = 0; y < c.stopAt; ++y)
            for (int x = 0; x < w; ++x)
                wrong += frame.pixel(x, y) != pattern(x, y);
        EXPECT_EQ(wrong, 0) << c.name;
    }
    Image::releaseRecycledBuffers();
}

// A producer's word that a frame is opaque spares the check a pass over it,
// and must not outlive a later write of a translucent pixel.
TEST(Image, TheWordThatAFrameIsOpaqueEndsWithTheNextWrite)
{
    auto opaqueImage = [] {
        Image image = Image::create(4, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                image.mutableRow(y)[x * 4 + 3] = 0xFF;
        image.markOpaque();
        return image;
    };
    Image written = opaqueImage();
    EXPECT_TRUE(written.subImage({1, 1, 2, 2}).isOpaque()) << "a view keeps the word";
    written.mutableRow(2)[3] = 0x80;
    EXPECT_FALSE(written.isOpaque());

    Image painted = opaqueImage();
    QImage target = painted.paintTarget();
    target.setPixel(0, 0, 0);
    EXPECT_FALSE(painted.isOpaque());
}

struct PreferenceCase {
    const char* name;
    BoolPreference preference;
    std::optional<DefaultsValue> stored;
    bool expected;
};

class PreferenceRead : public ::testing::TestWithParam<PreferenceCase> {};

TEST_P(PreferenceRead, DefaultsAndStoredValues)
{
    test::MemoryUserDefaults defaults;
    const PreferenceCase& c = GetParam();
    if (c.stored)
        defaults.set(c.preference.key, *c.stored);
    EXPECT_EQ(defaults.get(c.preference), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PreferenceRead,
    ::testing::Values(PreferenceCase{"clipboardAbsent", Preferences::copyToClipboard, std::nullopt, false},
                      PreferenceCase{"clipboardNumber", Preferences::copyToClipboard, DefaultsValue(1.0), true},
                      PreferenceCase{"alsoCopyAbsent", Preferences::alsoCopyToClipboard, std::nullopt, true},
                      PreferenceCase{"alsoCopyFalse", Preferences::alsoCopyToClipboard, DefaultsValue(false), false},
                      PreferenceCase{"alsoCopyZero", Preferences::alsoCopyToClipboard, DefaultsValue(0.0), true},
                      PreferenceCase{"shadowString", Preferences::windowShadow, DefaultsValue(std::string("no")), true},
                      PreferenceCase{"openAfterYes", Preferences::openAfterCapture,
                                     DefaultsValue(std::string("yes")), true}),
    [](const auto& row) { return std::string(row.param.name); });
