/*
 * Checks the arithmetic that ties screens, windows and selections to image pixels: which backing
 * scale applies, and which pixel rectangle a selection cuts out. Screen frames and selections
 * count y upwards, while window frames and pixel rows count it downwards, so the expected rows
 * come from a flip. The crop cases run on an image whose pixels hold their own coordinates, which
 * shows where the result starts as well as its size.
 */
#include "capture/CaptureGeometry.h"

#include "support/FakeScreens.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace quorvel;
using test::FakeScreens;

TEST(CaptureGeometry, ScaleOfADisplayOrItsFallbacks)
{
    const ScreenList l = FakeScreens::twoScalesSideBySide();
    EXPECT_EQ(CaptureGeometry::backingScale(l, 7), 2.0);
    EXPECT_EQ(CaptureGeometry::backingScale(l, 9), 1.0);
    EXPECT_EQ(CaptureGeometry::backingScale(l, 42), 1.0) << "unknown id takes the main screen's";
    EXPECT_EQ(CaptureGeometry::backingScale(ScreenList{}, 7), 2.0) << "no screens at all";
}

TEST(CaptureGeometry, ScaleOfAWindowByItsCentre)
{
    const ScreenList l = FakeScreens::twoScalesSideBySide(); // primary top edge at y = 900
    // Window y runs down from the primary's top edge: this centre (200, 200) lies at 900 - 200 =
    // 700 counted upwards.
    EXPECT_EQ(CaptureGeometry::backingScaleForWindowFrame(l, {100, 100, 200, 200}), 2.0);
    EXPECT_EQ(CaptureGeometry::backingScaleForWindowFrame(l, {1500, 100, 200, 200}), 1.0);
    // Centre below the primary's bottom edge but left of the second screen: on no screen.
    EXPECT_EQ(CaptureGeometry::backingScaleForWindowFrame(l, {100, 950, 200, 100}), 1.0);
    EXPECT_EQ(CaptureGeometry::backingScaleForWindowFrame(ScreenList{}, {0, 0, 10, 10}), 2.0);
}

struct CropCase {
    const char* name;
    Screen screen;
    int imageWidth, imageHeight;
    Rect selection;
    std::optional<PixelRect> expected;
};

class CaptureGeometryCrop : public ::testing::TestWithParam<CropCase> {};

TEST_P(CaptureGeometryCrop, PixelRectangle)
{
    const CropCase& c = GetParam();
    Image img = Image::create(c.imageWidth, c.imageHeight);
    // Mark each pixel with its coordinates to see where the view starts.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            // Pixel (20, 100) holds 0x00640014. Both coordinates stay below 65536, so neither half
            // spills into the other.
            const std::uint32_t v = std::uint32_t(x) | (std::uint32_t(y) << 16);
            std::memcpy(img.mutableRow(y) + x * 4, &v, 4);
        }
    const auto cropped = CaptureGeometry::crop(img, c.selection, c.screen);
    // Once this holds and the crop exists, the expected rectangle exists too, so the dereferences
    // below are valid.
    ASSERT_EQ(cropped.has_value(), c.expected.has_value());
    if (!cropped)
        return;
    EXPECT_EQ(cropped->width(), c.expected->width);
    EXPECT_EQ(cropped->height(), c.expected->height);
    EXPECT_EQ(cropped->pixel(0, 0), std::uint32_t(c.expected->x) | (std::uint32_t(c.expected->y) << 16));
}

// For doubleScale the selection's top edge is at 800 + 50 = 850 points, 50 below the screen's top
// at 900, so the crop starts at row 100. In belowPrimary the screen's top is at 0 and the
// selection's at -80, which gives row 80. underAPixel is 0.4 × 2 = 0.8 pixel wide and yields no
// image.
INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureGeometryCrop,
    ::testing::Values(
        CropCase{"doubleScale", FakeScreens::make(0, 0, 1440, 900, 2, 1), 2880, 1800, {10, 800, 100, 50},
                 PixelRect{20, 100, 200, 100}},
        CropCase{"underAPixel", FakeScreens::make(0, 0, 1440, 900, 2, 1), 2880, 1800, {10, 10, 0.4, 100}, std::nullopt},
        CropCase{"leftOfPrimary", FakeScreens::make(-1920, 0, 1920, 1080, 1, 2), 1920, 1080, {-1900, 1000, 30, 40},
                 PixelRect{20, 40, 30, 40}},
        CropCase{"belowPrimary", FakeScreens::make(0, -1080, 1920, 1080, 1, 2), 1920, 1080, {5, -100, 10, 20},
                 PixelRect{5, 80, 10, 20}},
        CropCase{"clippedToImage", FakeScreens::make(0, 0, 100, 100, 1, 1), 100, 100, {90, 0, 50, 50},
                 PixelRect{90, 50, 10, 50}},
        // A drag from pixel (202, 151) to (703, 452) at 1.5, in the points a view has for it:
        // none of them a whole number, nor exact in binary.
        CropCase{"betweenPointsAtOneAndAHalf", FakeScreens::make(0, 0, 1000, 800, 1.5, 1), 1500, 1200,
                 {202 / 1.5, 800 - 452 / 1.5, 703 / 1.5 - 202 / 1.5, 452 / 1.5 - 151 / 1.5},
                 PixelRect{202, 151, 501, 301}}),
    [](const auto& row) { return std::string(row.param.name); });
