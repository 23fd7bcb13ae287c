/*
 * Checks that a capture cover ends up looking the same on screen whether its surface was filled in
 * advance or painted in the ordinary way. Each case picks the device the panel returns as its
 * surface. The test asks prepareSurface() for an image, lets the view's prefill() work on it if
 * there is one, then shows the panel and grabs the window, which has to be the dimmed grey at
 * every pixel.
 */
#include "OverlayPixels.h"

#include "capture/overlay/OverlayPanel.h"
#include "capture/overlay/RegionSelectionView.h"

#include "support/FakeScreens.h"

#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace quorvel;

namespace {

constexpr int kSnapshot = 128;
constexpr int kDimmed = 96; // black at 0.25 over 128

// A panel whose backing store hands over whatever the test says, in place
// of Qt's own paint device; the window itself still paints into Qt's.
class HandedOverPanel : public OverlayPanel {
public:
    using OverlayPanel::OverlayPanel;
    std::unique_ptr<QPaintDevice> handedOver; // null: what Qt hands over

protected:
    QPaintDevice* surfaceDevice() override
    {
        // The panel keeps ownership and gives out a bare pointer, so handedOver must not be
        // replaced while that surface is in use.
        return handedOver ? handedOver.get() : OverlayPanel::surfaceDevice();
    }
};

struct SurfaceCase {
    const char* name;
    std::function<std::unique_ptr<QPaintDevice>()> device; // empty: Qt's own
    bool prefilled;
};

void PrintTo(const SurfaceCase& c, std::ostream* os) { *os << c.name; }
std::string surfaceName(const ::testing::TestParamInfo<SurfaceCase>& param) { return param.param.name; }

std::unique_ptr<QPaintDevice> image(int width, int height, QImage::Format format, double scale = 1.0)
{
    auto made = std::make_unique<QImage>(width, height, format);
    made->fill(Qt::magenta);
    made->setDevicePixelRatio(scale);
    return made;
}

class PanelSurface : public ::testing::TestWithParam<SurfaceCase> {};

// However the surface turns out, the cover shows the frozen screen under
// its wash: prefilled when the surface is the panel's pixels, else painted.
TEST_P(PanelSurface, TheCoverShowsTheFrozenScreenWhateverSurfaceQtHandsOver)
{
    const SurfaceCase& c = GetParam();
    HandedOverPanel panel(QRect(0, 0, 400, 300));
    auto* view = new RegionSelectionView(nullptr, std::nullopt, test::FakeScreens::make(0, 0, 400, 300, 1.0, 1),
                                         test::greySnapshot(400, 300, 1.0, kSnapshot));
    panel.setContentView(view);
    if (c.device)
        panel.handedOver = c.device();

    QImage* surface = panel.prepareSurface();
    EXPECT_EQ(surface != nullptr, c.prefilled);
    if (surface) {
        // The result is the filling work itself, to be called; an empty function means the view
        // refused the surface.
        const auto fill = view->prefill(*surface);
        EXPECT_TRUE(fill) << "what the panel hands out, the view can fill";
        if (fill)
            fill();
    }
    panel.orderFront();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    QCoreApplication::processEvents();

    const QImage shown = panel.screen()->grabWindow(panel.winId()).toImage();
    // The loop below needs one pixel per point: on a screen of ratio 2 the grab would be 800 × 600
    // and the test stops here.
    ASSERT_EQ(shown.size(), QSize(400, 300));
    // Counted rather than expected one by one, since a blank cover would otherwise report 120,000
    // failures.
    int wrong = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (!test::near(shown.pixelColor(x, y), test::grey(kDimmed)))
                ++wrong;
    EXPECT_EQ(wrong, 0);
    panel.orderOut();
}

// The last two images are RGB32 but do not fit: 800 × 600 pixels at ratio 1 are too many for the
// panel, and 400 × 300 at ratio 2 span only 200 × 150 points.
INSTANTIATE_TEST_SUITE_P(
    Surfaces, PanelSurface,
    ::testing::Values(
        SurfaceCase{"QtsOwn", {}, true},
        SurfaceCase{"aPixmap", [] { return std::make_unique<QPixmap>(400, 300); }, false},
        SurfaceCase{"aNullImage", [] { return std::make_unique<QImage>(); }, false},
        SurfaceCase{"sixteenBitPixels", [] { return image(400, 300, QImage::Format_RGB16); }, false},
        SurfaceCase{"pixelsOfAnotherScale", [] { return image(800, 600, QImage::Format_RGB32); }, false},
        SurfaceCase{"anotherDensity", [] { return image(400, 300, QImage::Format_RGB32, 2.0); }, false}),
    surfaceName);

} // namespace
