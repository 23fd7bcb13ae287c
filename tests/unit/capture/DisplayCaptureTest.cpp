/*
 * Checks how many pixels the display, region and window captures ask for and return, at whole and
 * fractional scales. Each capture answers through a callback on the virtual main queue, so the
 * tests drain the queue before they read a result; the configuration sent is read back from the
 * service's last request. One test fixes the coordinates of a region, the other runs a single
 * screen through a table of scales and pixel sizes.
 */
#include "capture/DisplayCapture.h"
#include "capture/WindowImageCapture.h"

#include "support/FakeCaptureService.h"
#include "support/FakeScreens.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace quorvel;
using test::FakeScreens;

TEST(DisplayCapture, CapturesAskForExactlyTheNeededPixels)
{
    test::VirtualMainQueue queue;
    test::FakeCaptureService service(queue);
    const ScreenList l = FakeScreens::twoScalesSideBySide();
    std::optional<Result<Image>> display, region;
    DisplayCapture::captureDisplay(service, l, {7, 1440, 900}, [&](Result<Image> r) { display = r; });
    queue.drain();
    ASSERT_TRUE(display && *display);
    EXPECT_EQ((*display)->width(), 2880);
    EXPECT_EQ((*display)->height(), 1800);
    // At scale 2 the 300.5 × 50 points become 601 × 100 pixels. The selection's y counts from the
    // bottom, so its top edge lies 900 - (200 + 50) = 650 points below the display's top.
    DisplayCapture::captureRegion(service, l, {7, 1440, 900}, {}, {100, 200, 300.5, 50}, l.screens[0],
                                 [&](Result<Image> r) { region = r; });
    queue.drain();
    ASSERT_TRUE(region && *region);
    const CaptureConfiguration& config = service.requests.back().second;
    EXPECT_EQ(config.width, 601);
    EXPECT_EQ(config.height, 100);
    ASSERT_TRUE(config.sourceRect);
    EXPECT_EQ(*config.sourceRect, (Rect{100, 650, 300.5, 50})) << "display-local, y from the top";
}

// The backend counts native pixels and divides by the scale for points; the
// configuration must ask for the native count again, not scale × points
// truncated (one pixel short at 1.75 for 913 or 899 pixels).
struct NativeSizeCase {
    double scale;
    int width, height;
};

class CaptureNativeSize : public ::testing::TestWithParam<NativeSizeCase> {};

TEST_P(CaptureNativeSize, DisplayRegionAndWindowAskForTheNativePixels)
{
    const auto [scale, w, h] = GetParam();
    ScreenList l;
    l.screens = {FakeScreens::make(0, 0, w / scale, h / scale, scale, 3)};
    l.main = l.screens[0];
    test::VirtualMainQueue queue;
    test::FakeCaptureService service(queue);
    const DisplayInfo display{3, w / scale, h / scale, w, h};
    // The captures answer on the queue; each call here waits for its answer.
    auto displayImage = [&](const DisplayInfo& d) {
        // The callback writes into this local, so the queue must be drained before the dereference
        // and before the lambda returns.
        std::optional<Result<Image>> r;
        DisplayCapture::captureDisplay(service, l, d, [&](Result<Image> x) { r = std::move(x); });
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
        DisplayCapture::captureRegion(service, l, display, {}, rect, l.screens[0], [&](Result<Image> x) { r = x; });
        queue.drain();
        EXPECT_TRUE(r && *r);
        return service.requests.back().second.width;
    };
    EXPECT_EQ(regionWidth(l.screens[0].frame), w);
    // The halves meet at a half point, which at scale 1 is the middle of a pixel: 1280 splits into
    // 640.5 and 639.5. Rounding each width by itself would give 641 + 640 = 1281, one pixel too
    // many, so the shared edge has to round the same way for both.
    const double half = std::floor(w / scale / 2) + 0.5;
    EXPECT_EQ(regionWidth({0, 0, half, 10}) + regionWidth({half, 0, w / scale - half, 10}), w);

    WindowInfo window;
    // The frame is in points and derived from the pixel counts set below: 913 pixels at 1.75 make
    // a window of 906 pixels, about 517.7 points wide.
    window.frame = {10 / scale, 20 / scale, (w - 7) / scale, (h - 31) / scale};
    window.pixelWidth = w - 7;
    window.pixelHeight = h - 31;
    std::optional<Result<WindowImageCapture::Shot>> captured;
    WindowImageCapture::captureWindow(service, queue, l, window, false,
                                 [&](Result<WindowImageCapture::Shot> x) { captured = std::move(x); });
    queue.drain();
    ASSERT_TRUE(captured && *captured);
    EXPECT_EQ((*captured)->image.width(), w - 7);
    EXPECT_EQ((*captured)->image.height(), h - 31);
    EXPECT_EQ((*captured)->scale, scale);

    // A service that counts no pixels gets the rounded product, which is native too.
    auto unsized = displayImage({3, w / scale, h / scale});
    ASSERT_TRUE(unsized);
    EXPECT_EQ(unsized->width(), w);
    EXPECT_EQ(unsized->height(), h);
}

// Six scales times four sizes make 24 rows. A test name cannot hold a decimal point, so the scale
// goes in as a rounded percentage: 1.75 with 913 × 899 becomes scale175_913x899.
INSTANTIATE_TEST_SUITE_P(Scales, CaptureNativeSize, ::testing::ValuesIn([] {
                             std::vector<NativeSizeCase> rows;
                             for (double scale : {1.0, 1.25, 1.5, 1.75, 2.0, 1.1})
                                 for (auto [w, h] : {std::pair{1280, 800}, {913, 899}, {1366, 768}, {3840, 2160}})
                                     rows.push_back({scale, w, h});
                             return rows;
                         }()),
                         [](const auto& row) {
                             const NativeSizeCase& c = row.param;
                             return "scale" + std::to_string(int(std::lround(c.scale * 100))) + "_" +
                                    std::to_string(c.width) + "x" + std::to_string(c.height);
                         });
