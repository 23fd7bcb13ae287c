// Native pixels to points and back, the one conversion of the X11 backend.
#include "platform/x11/X11Scales.h"

#include "capture/DisplayCapture.h"
#include "support/FakeCaptureService.h"
#include "support/FakeScreens.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace quorvel;

namespace {
X11Monitor monitor(std::uint32_t id, int x, int y, int w, int h)
{
    X11Monitor m;
    m.displayID = id;
    m.native = {x, y, w, h};
    return m;
}
} // namespace

struct ScaleRow {
    double scale;
    int width, height;
};

class X11ScalesRoundTrip : public ::testing::TestWithParam<ScaleRow> {};

TEST_P(X11ScalesRoundTrip, PointsOfADisplayAndOfAWindowLeadBackToTheSamePixels)
{
    const auto [scale, w, h] = GetParam();
    // The scaled display sits right of a plain one and is not the primary.
    const std::vector<X11Monitor> monitors{monitor(1, 0, 0, 1024, 768), monitor(2, 1024, 0, w, h)};
    const X11Scales scales({{1, 1.0}, {2, scale}});

    const Size points = scales.pointSize(monitors[1]);
    EXPECT_EQ(int(std::lround(points.width * scale)), w);
    EXPECT_EQ(int(std::lround(points.height * scale)), h);
    EXPECT_EQ(scales.toPixels({0, 0, points.width, points.height}, monitors[1]), (PixelRect{1024, 0, w, h}))
        << "the whole display, from its own points";

    // A window on the scaled display: its origin shrinks around the display's.
    const PixelRect window{1024 + 101, 37, w / 2 + 1, h / 3};
    const Rect frame = scales.toPoints(window, monitors);
    EXPECT_DOUBLE_EQ(frame.x, 1024 + 101 / scale);
    EXPECT_DOUBLE_EQ(frame.y, 37 / scale);
    const Rect local{frame.x - 1024, frame.y, frame.width, frame.height};
    EXPECT_EQ(scales.toPixels(local, monitors[1]), window) << "display-local points back to root pixels";

    // Neighbouring selections meet on the pixel grid: no gap, no overlap.
    const double cut = std::floor(points.width / 3) + 0.5;
    const PixelRect left = scales.toPixels({0, 0, cut, 10}, monitors[1]);
    const PixelRect right = scales.toPixels({cut, 0, points.width - cut, 10}, monitors[1]);
    EXPECT_EQ(left.x + left.width, right.x);
    EXPECT_EQ(left.width + right.width, w);
}

INSTANTIATE_TEST_SUITE_P(Table, X11ScalesRoundTrip, ::testing::ValuesIn([] {
                             std::vector<ScaleRow> rows;
                             for (double scale : {1.0, 1.25, 1.5, 1.75, 2.0, 1.1})
                                 for (auto [w, h] : {std::pair{1280, 800}, {913, 899}, {1366, 768}, {2561, 1441}})
                                     rows.push_back({scale, w, h});
                             return rows;
                         }()),
                         [](const auto& row) {
                             const ScaleRow& r = row.param;
                             return "scale" + std::to_string(int(std::lround(r.scale * 100))) + "_" +
                                    std::to_string(r.width) + "x" + std::to_string(r.height);
                         });

TEST(X11Scales, AnUnknownDisplayCountsAsScaleOneAndAWindowOffEveryDisplayUsesThePrimary)
{
    const std::vector<X11Monitor> monitors{monitor(1, 0, 0, 1000, 800), monitor(2, 1000, 0, 1000, 800)};
    const X11Scales scales({{1, 2.0}, {7, 0.0}});
    EXPECT_EQ(scales.scaleOf(2), 1.0);
    EXPECT_EQ(scales.scaleOf(7), 1.0) << "a scale of 0 is no scale";
    EXPECT_EQ(scales.toPoints({3000, 100, 200, 100}, monitors), (Rect{1500, 50, 100, 50}));
    EXPECT_EQ(X11Scales().toPoints({5, 6, 7, 8}, {}), (Rect{5, 6, 7, 8})) << "no displays at all";
}

// The capture engine's request for a region and the backend's reading of it
// agree: the same pixels, inside the display, even when the screen's frame in
// whole points reaches a fraction past the display's own points.
TEST_P(X11ScalesRoundTrip, ARegionRequestFitsTheDisplayTheBackendCounts)
{
    const auto [scale, w, h] = GetParam();
    const X11Monitor m = monitor(5, 0, 0, w, h);
    const X11Scales scales({{5, scale}});
    const Size points = scales.pointSize(m);
    const DisplayInfo display{5, points.width, points.height, w, h};
    ScreenList l;
    // As the screen list shows it: whole points.
    l.screens = {test::FakeScreens::make(0, 0, std::round(points.width), std::round(points.height), scale, 5)};
    l.main = l.screens[0];
    test::VirtualMainQueue queue;
    test::FakeCaptureService service(queue);

    for (const Rect& selection : {l.screens[0].frame, Rect{std::floor(points.width / 3), 7, 101.5, 33}}) {
        bool captured = false;
        DisplayCapture::captureRegion(service, l, display, {}, selection, l.screens[0],
                                     [&](Result<Image> image) { captured = image.ok(); });
        queue.drain();
        ASSERT_TRUE(captured);
        const CaptureConfiguration& config = service.requests.back().second;
        ASSERT_TRUE(config.sourceRect);
        const PixelRect at = scales.toPixels(*config.sourceRect, m);
        EXPECT_EQ(at.width, config.width);
        EXPECT_EQ(at.height, config.height);
        EXPECT_EQ(PixelRect(at.x, at.y, config.width, config.height).intersected(m.native),
                  PixelRect(at.x, at.y, config.width, config.height))
            << "inside the display";
    }
    EXPECT_EQ(service.requests.front().second.width, w) << "the whole screen is the whole display";
    EXPECT_EQ(service.requests.front().second.height, h);
}
