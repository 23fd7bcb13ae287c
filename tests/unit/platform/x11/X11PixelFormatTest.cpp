// X's pixels of every depth Quorvel reads, turned into its BGRA.
#include "platform/x11/X11PixelFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace quorvel;

namespace {
using Masks = X11PixelFormat::Masks;
// Masks list red, green and blue in that order; the "BGR order" row below swaps the outer two and
// gets 0x123456 back as 0x563412.
constexpr Masks kRgb888{0xFF0000, 0xFF00, 0xFF};
constexpr Masks kRgb565{0xF800, 0x07E0, 0x001F};
// Bits 20 to 29 are red, 10 to 19 green and 0 to 9 blue. Bits 30 and 31 belong to no colour, which
// is why 0xC0000000 must come out as plain black.
constexpr Masks kRgb101010{0x3FF00000, 0xFFC00, 0x3FF};

// Little-endian words of `bytesPerPixel` bytes, or big-endian ones, as the server would lay them.
std::vector<std::uint8_t> pixels(const std::vector<std::uint32_t>& values, int bytesPerPixel, bool msbFirst)
{
    std::vector<std::uint8_t> out;
    for (std::uint32_t v : values)
        for (int i = 0; i < bytesPerPixel; ++i)
            out.push_back(std::uint8_t(v >> (8 * (msbFirst ? bytesPerPixel - 1 - i : i))));
    return out;
}

// The converted pixels as 0xAARRGGBB.
std::vector<std::uint32_t> converted(const X11PixelFormat& format, const std::vector<std::uint8_t>& bytes, int width,
                                     bool keepAlpha)
{
    // The image is one row high, so the length of the whole buffer can stand in for the stride and
    // the server's row padding plays no part here.
    Image out = Image::create(width, 1);
    format.convert(bytes.data(), int(bytes.size()), out, keepAlpha);
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) {
        const std::uint8_t* p = out.row(0) + x * 4;
        // The output bytes lie as blue, green, red, alpha. Putting them together by shifts gives
        // the same number on a host of either byte order.
        argb[std::size_t(x)] = std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
    }
    return argb;
}
} // namespace

TEST(X11PixelFormat, ConvertsEachDepthToItsNearestEightBitColours)
{
    // Bit repetition by example: 0x8410 in 565 holds red 10000, green 100000 and blue 10000, which
    // widen to 10000100, 10000010 and 10000100, so 0x848284. Ten bits only lose their low two:
    // 0x33066C10 holds 0x330, 0x19B and 0x010, so 0xCC6604.
    const struct {
        const char* name;
        int depth, bpp;
        bool msbFirst;
        Masks masks;
        bool keepAlpha;
        std::vector<std::uint32_t> in, out;
    } rows[] = {
        {"24 in 32", 24, 32, false, kRgb888, false, {0x00123456, 0xFF000000}, {0xFF123456, 0xFF000000}},
        {"32 keeps its alpha", 32, 32, false, kRgb888, true, {0x80402010, 0x00000000}, {0x80402010, 0x00000000}},
        {"32 made opaque", 32, 32, false, kRgb888, false, {0x80402010}, {0xFF402010}},
        {"24 in 32, big-endian", 24, 32, true, kRgb888, false, {0x00123456}, {0xFF123456}},
        {"24 in 24", 24, 24, false, kRgb888, false, {0x123456, 0xABCDEF}, {0xFF123456, 0xFFABCDEF}},
        {"BGR order", 24, 32, false, {0xFF, 0xFF00, 0xFF0000}, false, {0x00123456}, {0xFF563412}},
        // 5 and 6 bits: full and none stay so, the others have their top bits repeated below.
        {"565",
         16,
         16,
         false,
         kRgb565,
         false,
         {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0x8410, 0x0821, 0x0003},
         {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000, 0xFF848284, 0xFF080408, 0xFF000018}},
        {"565, big-endian", 16, 16, true, kRgb565, false, {0xF800, 0x001F}, {0xFFFF0000, 0xFF0000FF}},
        {"555", 15, 16, false, {0x7C00, 0x03E0, 0x001F}, false, {0x7C00, 0x4210}, {0xFFFF0000, 0xFF848484}},
        // 10 bits: the top eight of each, so 8-bit colours a client set come back unchanged.
        {"30 in 32",
         30,
         32,
         false,
         kRgb101010,
         false,
         {0x3FF00000, 0x000FFC00, 0x000003FF, 0x20080200, 0x33066C10, 0x00000003, 0xC0000000},
         {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF808080, 0xFFCC6604, 0xFF000000, 0xFF000000}},
    };
    for (const auto& r : rows) {
        const X11PixelFormat format(r.depth, r.bpp, 32, r.msbFirst, true, r.masks);
        // An assertion that ends the test, because the conversion below is only meaningful for a
        // format that reports itself supported.
        ASSERT_TRUE(format.supported()) << r.name;
        const std::vector<std::uint8_t> bytes = pixels(r.in, r.bpp / 8, r.msbFirst);
        EXPECT_EQ(converted(format, bytes, int(r.in.size()), r.keepAlpha), r.out) << r.name;
    }
}

TEST(X11PixelFormat, RowsFollowTheServersPadding)
{
    // Three 16-bit pixels fill six bytes of an eight-byte row; the row below starts after the padding.
    const X11PixelFormat format(16, 16, 32, false, true, kRgb565);
    // Rows round up to 32 bits: three pixels of 16 bits make 48, padded to 64, so 8 bytes. Five of
    // 24 bits make 120, padded to 128, so 16 bytes; five of 32 bits make 160 and need no padding.
    EXPECT_EQ(format.stride(3), 8);
    EXPECT_EQ(X11PixelFormat(24, 24, 32, false, true, kRgb888).stride(5), 16);
    EXPECT_EQ(X11PixelFormat(24, 32, 32, false, true, kRgb888).stride(5), 20);
    // 0xDEAD fills the padding. A conversion that ran straight on would take it for the first
    // pixel of the second row, which is expected to be blue.
    std::vector<std::uint8_t> bytes = pixels({0xF800, 0xF800, 0xF800, 0xDEAD, 0x001F, 0x001F, 0x001F, 0xDEAD}, 2, false);
    Image out = Image::create(3, 2);
    format.convert(bytes.data(), format.stride(3), out, false);
    std::uint32_t first, second;
    // Offset 8 is the third and last pixel of the upper row. The words compared below assume a
    // little-endian host, where the BGRA bytes read as 0xAARRGGBB.
    std::memcpy(&first, out.row(0) + 8, 4);
    std::memcpy(&second, out.row(1), 4);
    EXPECT_EQ(first, 0xFFFF0000u);
    EXPECT_EQ(second, 0xFF0000FFu);
}

TEST(X11PixelFormat, RefusesPixelsThatDoNotCarryTheirColours)
{
    // Several rows differ from an accepted format in one respect: "DirectColor" has the usual 888
    // masks and only the trueColor flag off, and 0xF80000 is a sound run of bits that does not fit
    // into a depth of 16.
    const struct {
        const char* name;
        int depth, bpp;
        bool trueColor;
        Masks masks;
    } rows[] = {
        {"a colour map's indices", 8, 8, false, {0, 0, 0}},
        {"8 bits of TrueColor", 8, 8, true, {0xE0, 0x1C, 0x03}},
        {"DirectColor", 24, 32, false, kRgb888},
        {"overlapping masks", 24, 32, true, {0xFF0000, 0xFFFF00, 0xFF}},
        {"a mask in two runs", 24, 32, true, {0xF0F000, 0x0F00, 0xFF}},
        {"a mask outside the depth", 16, 16, true, {0xF80000, 0x07E0, 0x001F}},
        {"no blue", 24, 32, true, {0xFF0000, 0xFF00, 0}},
        {"a depth beyond its pixel", 32, 24, true, kRgb888},
    };
    for (const auto& r : rows)
        EXPECT_FALSE(X11PixelFormat(r.depth, r.bpp, 32, false, r.trueColor, r.masks).supported()) << r.name;
}
