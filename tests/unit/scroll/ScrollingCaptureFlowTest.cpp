/*
 * Runs the scrolling capture from shortcut to delivery on the fake platform: the guard hands out a
 * ticket, a region is selected, and after a delay a session starts that ends in a delivered image.
 * The tests follow the three ways out, a selection too short, a finished session and a cancelled
 * selection, and check that the guard is free again after each.
 */
#include "scroll/ScrollCaptureController.h"
#include "scroll/ScrollingCapture.h"

#include "capture/overlay/RegionSelectionController.h"
#include "unit/capture/CaptureFlowFixture.h"

using namespace quorvel;

namespace {
class ScrollingFlow : public test::CaptureFlowFixture {
protected:
    ScrollingCapture scrolling{p.platform, deliver(), showError()};

    ScrollingFlow()
    {
        // Reports the input grab as taken without taking one, so the overlay can proceed in a
        // test.
        scrolling.setInputGrab([](OverlayPanel&) { return true; });
    }
    // A failed ASSERT here leaves only this helper, and the calling test runs on.
    void startAndSelect(double heightPoints)
    {
        ASSERT_TRUE(guard.begin([this](FlowTicketPtr t) { scrolling.start(std::move(t)); }));
        p.mainQueue.drain();
        ASSERT_NE(scrolling.regionController(), nullptr);
        scrolling.regionController()->finish(Rect{100, 300, 400, heightPoints}, p.screens.list.screens.front());
        p.mainQueue.drain();
        flushDeletes();
    }
};
} // namespace

// On the 2× screen: 59.5 points are 119 pixels, too few to stitch; 60 are enough.
TEST_F(ScrollingFlow, ASelectionUnder120PixelsIsTooShort)
{
    startAndSelect(59.5);
    ASSERT_EQ(p.alerts.shown.size(), 1u);
    EXPECT_EQ(p.alerts.shown[0].messageText, QStringLiteral("Selection Too Short"));
    EXPECT_EQ(p.alerts.shown[0].informativeText, QStringLiteral("Select a taller area for a scrolling capture."));
    EXPECT_FALSE(guard.isActive());
    EXPECT_EQ(scrolling.session(), nullptr);
}

TEST_F(ScrollingFlow, ASecondShortcutDuringTheSessionActsAsDone)
{
    startAndSelect(60);
    EXPECT_TRUE(p.alerts.shown.empty());
    EXPECT_EQ(scrolling.session(), nullptr) << "the session waits for the overlay to go";
    p.mainQueue.advance(ScrollingCapture::kSessionDelay);
    ASSERT_NE(scrolling.session(), nullptr);
    p.mainQueue.advance(ScrollCaptureController::kTickInterval); // a frame or two
    EXPECT_TRUE(guard.isActive());
    // True means a running session took the shortcut as its Done; the image is delivered only once
    // the queue has drained.
    EXPECT_TRUE(scrolling.finishRunningSession());
    p.mainQueue.drain();
    flushDeletes();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0][0].scale, 2.0);
    // Nothing was scrolled, so the repeated frames add no rows and the image stays at 60 × 2 =
    // 120.
    EXPECT_EQ(delivered[0][0].image.height(), 120);
    EXPECT_FALSE(guard.isActive());
    EXPECT_EQ(scrolling.session(), nullptr);
    EXPECT_FALSE(scrolling.finishRunningSession()) << "no session is left to finish";
}

TEST_F(ScrollingFlow, CancellingTheSelectionEndsQuietly)
{
    ASSERT_TRUE(guard.begin([this](FlowTicketPtr t) { scrolling.start(std::move(t)); }));
    p.mainQueue.drain();
    // Neither a rectangle nor a screen stands for a cancelled selection. Unlike one that is too
    // short, it shows no alert.
    scrolling.regionController()->finish(std::nullopt, std::nullopt);
    p.mainQueue.drain();
    flushDeletes();
    EXPECT_TRUE(p.alerts.shown.empty());
    EXPECT_TRUE(delivered.empty());
    EXPECT_FALSE(guard.isActive());
}
