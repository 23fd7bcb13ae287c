/*
 * Checks how captures turn points into pixels: the scale of a display or window, the pixels each
 * capture asks for, the part of an image a selection cuts out, the shadow's margin and the density
 * written to a PNG. Screen frames and selections count y upwards, while window frames, source
 * rectangles and image rows count it from the top, so many expected values come from flipping y.
 * Captures answer through a callback on the virtual queue, which each test drains before reading
 * the answer.
 */
#include "capture/CaptureEngine.h"

#include "codec/Png.h"
#include "support/FakeCaptureService.h"
#include "support/FakeScreens.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvel;
using test::FakeScreens;

namespace {
// The main screen is the second one, at 1.0, so a fallback to the main screen can be told from one
// to the first screen, at 2.0.
ScreenList twoScreens()
{
    ScreenList l;
    l.screens = {FakeScreens::make(0, 0, 1440, 900, 2.0, 7), FakeScreens::make(1440, 0, 1920, 1080, 1.0, 9)};
    l.main = l.screens[1];
    return l;
}
} // namespace

TEST(CaptureEngine, ScaleOfADisplayOrItsFallbacks)
{
    const ScreenList l = twoScreens();
    EXPECT_EQ(CaptureEngine::backingScale(l, 7), 2.0);
    EXPECT_EQ(CaptureEngine::backingScale(l, 9), 1.0);
    EXPECT_EQ(CaptureEngine::backingScale(l, 42), 1.0) << "unknown id takes the main screen's";
    EXPECT_EQ(CaptureEngine::backingScale(ScreenList{}, 7), 2.0) << "no screens at all";
}

TEST(CaptureEngine, ScaleOfAWindowByItsCentre)
{
    const ScreenList l = twoScreens(); // primary top edge at y = 900
    // The centre (200, 200) counts from the top and so lies at 900 - 200 = 700 in screen space, on
    // the 2x primary. A centre on no screen falls back to the main screen's 1.0, and an empty list
    // to 2.0.
    EXPECT_EQ(CaptureEngine::backingScaleForWindowFrame(l, {100, 100, 200, 200}), 2.0);
    EXPECT_EQ(CaptureEngine::backingScaleForWindowFrame(l, {1500, 100, 200, 200}), 1.0);
    // Centre below the primary's bottom edge but left of the second screen: on no screen.
    EXPECT_EQ(CaptureEngine::backingScaleForWindowFrame(l, {100, 950, 200, 100}), 1.0);
    EXPECT_EQ(CaptureEngine::backingScaleForWindowFrame(ScreenList{}, {0, 0, 10, 10}), 2.0);
}

TEST(CaptureEngine, CapturesAskForExactlyTheNeededPixels)
{
    test::VirtualMainQueue queue;
    test::FakeCaptureService service(queue);
    const ScreenList l = twoScreens();
    std::optional<Result<Image>> display, region;
    CaptureEngine::captureDisplay(service, l, {7, 1440, 900}, [&](Result<Image> r) { display = r; });
    queue.drain();
    // The optional tells whether the callback ran at all, the Result inside it whether the capture
    // succeeded.
    ASSERT_TRUE(display && *display);
    EXPECT_EQ((*display)->width(), 2880);
    EXPECT_EQ((*display)->height(), 1800);
    CaptureEngine::captureRegion(service, l, {7, 1440, 900}, {}, {100, 200, 300.5, 50}, l.screens[0],
                                 [&](Result<Image> r) { region = r; });
    queue.drain();
    ASSERT_TRUE(region && *region);
    const CaptureConfiguration& config = service.requests.back().second;
    // 300.5 points at 2x are 601 pixels: the half point counts and is not rounded away before
    // scaling.
    EXPECT_EQ(config.width, 601);
    EXPECT_EQ(config.height, 100);
    ASSERT_TRUE(config.sourceRect);
    // The selection's y is flipped within the display's height: 900 - 200 - 50 = 650.
    EXPECT_EQ(*config.sourceRect, (Rect{100, 650, 300.5, 50})) << "display-local, y from the top";
}

struct CropCase {
    const char* name;
    Screen screen;
    int imageWidth, imageHeight;
    Rect selection;
    // In image pixels from the top left; empty where the selection yields no image.
    std::optional<PixelRect> expected;
};

class CaptureEngineCrop : public ::testing::TestWithParam<CropCase> {};

TEST_P(CaptureEngineCrop, PixelRectangle)
{
    const CropCase& c = GetParam();
    Image img = Image::create(c.imageWidth, c.imageHeight);
    // Mark each pixel with its coordinates to see where the view starts.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            // x goes into the low 16 bits and y into the high 16, so the first pixel of the
            // cropped view names its origin. Both fit, as the largest image is 2880 by 1800.
            const std::uint32_t v = std::uint32_t(x) | (std::uint32_t(y) << 16);
            std::memcpy(img.mutableRow(y) + x * 4, &v, 4);
        }
    const auto cropped = CaptureEngine::crop(img, c.selection, c.screen);
    ASSERT_EQ(cropped.has_value(), c.expected.has_value());
    if (!cropped)
        return;
    EXPECT_EQ(cropped->width(), c.expected->width);
    EXPECT_EQ(cropped->height(), c.expected->height);
    EXPECT_EQ(cropped->pixel(0, 0), std::uint32_t(c.expected->x) | (std::uint32_t(c.expected->y) << 16));
}

// In "retina" the selection's top edge is at 800 + 50 = 850, which is 50 points below the screen's
// top at 900, hence y 100 at 2x. "belowPrimary" has its screen's top at 0 and the selection's at
// -80, hence y 80. In "underAPixel" 0.4 points make 0.8 pixels, too little for an image.
// "clippedToImage" keeps 10 of its 50 columns, because the image ends at x 100.
INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureEngineCrop,
    ::testing::Values(
        CropCase{"retina", FakeScreens::make(0, 0, 1440, 900, 2, 1), 2880, 1800, {10, 800, 100, 50},
                 PixelRect{20, 100, 200, 100}},
        CropCase{"underAPixel", FakeScreens::make(0, 0, 1440, 900, 2, 1), 2880, 1800, {10, 10, 0.4, 100}, std::nullopt},
        CropCase{"leftOfPrimary", FakeScreens::make(-1920, 0, 1920, 1080, 1, 2), 1920, 1080, {-1900, 1000, 30, 40},
                 PixelRect{20, 40, 30, 40}},
        CropCase{"belowPrimary", FakeScreens::make(0, -1080, 1920, 1080, 1, 2), 1920, 1080, {5, -100, 10, 20},
                 PixelRect{5, 80, 10, 20}},
        CropCase{"clippedToImage", FakeScreens::make(0, 0, 100, 100, 1, 1), 100, 100, {90, 0, 50, 50},
                 PixelRect{90, 50, 10, 50}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(CaptureEngine, ShadowAddsFortyPointsEachSide)
{
    Image window = Image::create(800, 600);
    for (int y = 0; y < 600; ++y)
        std::memset(window.mutableRow(y), 0xFF, 800 * 4);
    const auto shadowed = CaptureEngine::compositeShadow(window, 2.0);
    ASSERT_TRUE(shadowed);
    // Forty points at 2x are 80 pixels on each side: 800 + 160 = 960 wide and 600 + 160 = 760
    // high.
    EXPECT_EQ(shadowed->width(), 960);
    EXPECT_EQ(shadowed->height(), 760);
    // Alpha is the fourth byte of a pixel in memory.
    auto alpha = [&](int x, int y) { return shadowed->row(y)[x * 4 + 3]; };
    EXPECT_EQ(shadowed->pixel(80, 80), 0xFFFFFFFFu) << "the window sits at the pad";
    EXPECT_EQ(alpha(0, 0), 0) << "corners stay clear";
    // Both probes lie outside the window, which covers rows 80 to 679: row 700 is below it and row
    // 40 above.
    EXPECT_GT(alpha(480, 700), alpha(480, 40)) << "the shadow falls downwards";
    // 45 % of 255 is 114.75, so 115 is the bound after rounding up.
    EXPECT_LE(alpha(480, 700), 115) << "at most 45 % black";
}

TEST(CaptureEngine, WritePngRecordsTheDensity)
{
    QTemporaryDir dir;
    Image img = Image::create(20, 10);
    for (double scale : {1.0, 2.0}) {
        const QString path = dir.filePath(QStringLiteral("x%1.png").arg(scale));
        ASSERT_TRUE(CaptureEngine::writePNG(img, path, scale));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Reads the file back through the decoder, so the density must survive both writing and
        // reading.
        const auto decoded = Png::decode(f.readAll());
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->scale, scale);
    }
}

TEST(CaptureEngine, AFailedWriteLeavesNoFileBehind)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("shot.png"));
    // A directory where the file should go makes the final rename fail.
    ASSERT_TRUE(QDir().mkpath(target));
    const Status s = CaptureEngine::writePNGData(QByteArray(1000, 'x'), target);
    EXPECT_FALSE(s);
    // The conditional keeps error() from being read if the write succeeded, a case the line above
    // already reports.
    EXPECT_FALSE(s.ok() ? false : s.error().description.empty());
    // Files leaves out the directory shot.png itself, and Hidden makes a temporary file with a
    // leading dot count too.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0) << "no temporary file left";

    // Missing parent folders are not created for the caller; the write fails instead.
    const Status missing = CaptureEngine::writePNGData(QByteArray(10, 'x'), dir.filePath(QStringLiteral("no/such/x.png")));
    EXPECT_FALSE(missing);
}

// The backend counts native pixels and divides by the scale for points; the
// configuration must ask for the native count again, not scale × points
// truncated (one pixel short at 1.75 for 913 or 899 pixels).
struct NativeSizeCase {
    double scale;
    int width, height;
};

class CaptureEngineNativeSize : public ::testing::TestWithParam<NativeSizeCase> {};

TEST_P(CaptureEngineNativeSize, DisplayRegionAndWindowAskForTheNativePixels)
{
    const auto [scale, w, h] = GetParam();
    ScreenList l;
    l.screens = {FakeScreens::make(0, 0, w / scale, h / scale, scale, 3)};
    l.main = l.screens[0];
    test::VirtualMainQueue queue;
    test::FakeCaptureService service(queue);
    // The last two values are the native pixel counts. The unsized display at the end of this test
    // leaves them out, so its size has to come from points times scale.
    const DisplayInfo display{3, w / scale, h / scale, w, h};
    // The engine answers on the queue; each call here waits for its answer.
    auto displayImage = [&](const DisplayInfo& d) {
        std::optional<Result<Image>> r;
        CaptureEngine::captureDisplay(service, l, d, [&](Result<Image> x) { r = std::move(x); });
        // Without this drain the callback would not have run and r would still be empty when it is
        // dereferenced.
        queue.drain();
        return *r;
    };

    auto image = displayImage(display);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), w);
    EXPECT_EQ(image->height(), h);

    // The whole screen as a selection, and its left and right halves, which must tile it.
    auto regionWidth = [&](const Rect& rect) {
        std::optional<Result<Image>> r;
        CaptureEngine::captureRegion(service, l, display, {}, rect, l.screens[0], [&](Result<Image> x) { r = x; });
        queue.drain();
        EXPECT_TRUE(r && *r);
        // Returns the width that was asked for, taken from the request just sent, not the width of
        // the image.
        return service.requests.back().second.width;
    };
    EXPECT_EQ(regionWidth(l.screens[0].frame), w);
    // The split falls on a half point, which need not be a whole pixel. For 1280 pixels at 1.75 it
    // is 365.5 points, or pixel 639.625, and the two widths must still add up to 1280 with no
    // column lost or counted twice.
    const double half = std::floor(w / scale / 2) + 0.5;
    EXPECT_EQ(regionWidth({0, 0, half, 10}) + regionWidth({half, 0, w / scale - half, 10}), w);

    WindowInfo window;
    // Smaller than the display by 7 and 31 pixels, so a capture that came back at the display's
    // size would fail.
    window.frame = {10 / scale, 20 / scale, (w - 7) / scale, (h - 31) / scale};
    window.pixelWidth = w - 7;
    window.pixelHeight = h - 31;
    std::optional<Result<CaptureEngine::WindowCapture>> captured;
    CaptureEngine::captureWindow(service, queue, l, window, false,
                                 [&](Result<CaptureEngine::WindowCapture> x) { captured = std::move(x); });
    queue.drain();
    ASSERT_TRUE(captured && *captured);
    // The window's own pixel count, with no margin for a shadow added.
    EXPECT_EQ((*captured)->image.width(), w - 7);
    EXPECT_EQ((*captured)->image.height(), h - 31);
    EXPECT_EQ((*captured)->scale, scale);

    // A service that counts no pixels gets the rounded product, which is native too.
    auto unsized = displayImage({3, w / scale, h / scale});
    ASSERT_TRUE(unsized);
    // The point size may be fractional, as with 913 / 1.75, so the product has to be rounded to
    // get back to 913.
    EXPECT_EQ(unsized->width(), w);
    EXPECT_EQ(unsized->height(), h);
}

// The lambda is called on the spot and crosses six scales with four sizes, giving 24 cases.
INSTANTIATE_TEST_SUITE_P(Scales, CaptureEngineNativeSize, ::testing::ValuesIn([] {
                             std::vector<NativeSizeCase> rows;
                             for (double scale : {1.0, 1.25, 1.5, 1.75, 2.0, 1.1})
                                 for (auto [w, h] : {std::pair{1280, 800}, {913, 899}, {1366, 768}, {3840, 2160}})
                                     rows.push_back({scale, w, h});
                             return rows;
                         }()),
                         [](const auto& row) {
                             const NativeSizeCase& c = row.param;
                             // Test names may hold only letters, digits and underscores, so the
                             // scale is given in hundredths: 1.25 becomes scale125. lround keeps a
                             // product just below a whole number from losing one.
                             return "scale" + std::to_string(int(std::lround(c.scale * 100))) + "_" +
                                    std::to_string(c.width) + "x" + std::to_string(c.height);
                         });
