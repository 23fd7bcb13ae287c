/*
 * Drives whole scrolling capture sessions without a real screen or clock: the fixture answers
 * capture requests with a view cut from a tall noise page, and the tests scroll by changing
 * `offset` and let time pass through the fake main queue. Since the queue moves only when a test
 * drains or advances it, the test decides which scroll a tick gets to see. Outcomes are read in
 * two places, the HUD's labels while the session runs and the completion callback once it ends.
 * The static helpers for the status text and the HUD's position are checked on their own, with no
 * session.
 */
#include "scroll/ScrollCaptureController.h"
#include "scroll/ScrollHUDPanel.h"
#include "scroll/ScrollHUDView.h"

#include "support/FakePlatform.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLocale>

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace quorvel;

namespace {

// A page of noisy "text" lines, taller than any session gets.
Image page(int w, int h)
{
    Image img = Image::create(w, h);
    // The fixed seed gives the same page on every run, and the noise makes inked rows differ, so
    // that a frame fits the page at one shift.
    std::mt19937 rng(5);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t v = y % 18 < 14 ? std::uint8_t(rng() % 256) : 255;
            const std::uint32_t px = 0xFF000000u | (std::uint32_t(v) << 16) | (std::uint32_t(v) << 8) | v;
            std::memcpy(img.mutableRow(y) + x * 4, &px, 4);
        }
    return img;
}

// A session over a 2× screen; the fake service shows the page scrolled to `offset` pixels.
class ScrollSession : public ::testing::Test {
protected:
    ScrollSession()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // 77 carries this process's id and 78 a different one, which is what the checks on
        // excluded windows tell apart.
        p.capture.content.windows = {{77, {0, 0, 300, 117}, 0, true, "panel", QCoreApplication::applicationPid(), "q"},
                                     {78, {0, 0, 900, 700}, 0, true, "editor", 4242, "other"}};
        // `offset` is read when a request is answered, not when it is made, so changing it before
        // the queue runs is enough to scroll the view.
        p.capture.produce = [this](const ContentFilter&, const CaptureConfiguration& c) -> Result<Image> {
            if (failNext) {
                failNext = false;
                return Error{"gone"};
            }
            return source.subImage({0, offset, c.width, c.height});
        };
    }

    // The default selection of 200 × 200 points gives frames of 400 × 400 pixels, exactly as wide
    // as `source`. `status()` and `hint()` may be called only after this, as `controller` is null
    // until then.
    void start(double heightPoints = 200)
    {
        controller = std::make_unique<ScrollCaptureController>(
            p.platform, Rect{100, 300, 200, heightPoints}, p.screens.list.screens.front(),
            [this](std::optional<Image> image) {
                ++completions;
                result = std::move(image);
            });
        controller->showHUD();
        controller->begin();
    }
    QString status() const { return controller->hud()->view()->statusLabel()->text(); }
    QString hint() const { return controller->hud()->view()->hintLabel()->text(); }

    // Declared before `controller`, so it is destroyed after the controller that was built on its
    // platform.
    test::FakePlatform p;
    Image source = page(400, 60000);
    int offset = 0;
    bool failNext = false;
    std::unique_ptr<ScrollCaptureController> controller;
    int completions = 0;
    std::optional<Image> result;
};

} // namespace

TEST_F(ScrollSession, FramesAreStitchedAndDoneDeliversTheTallImage)
{
    start();
    const auto panel = std::uint32_t(controller->hud()->winId());
    p.mainQueue.drain(); // the first frame, at once
    // Each step is well under the 400-row view: even the 200 leaves 200 rows in common with the
    // frame before. The sum of 500 is what the image gains over its first frame.
    for (int step : {150, 150, 200}) {
        offset += step;
        p.mainQueue.advance(ScrollCaptureController::kTickInterval);
    }
    EXPECT_EQ(status(), ScrollCaptureController::statusText(400 + 500, 2.0));
    controller->doneTapped();
    controller->doneTapped(); // every end acts once
    p.mainQueue.drain();
    ASSERT_EQ(completions, 1);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->height(), 900);
    EXPECT_TRUE(result->samePixels(source.subImage({0, 0, 400, 900})));
    const auto& [filter, config] = p.capture.requests.back();
    std::vector<std::uint32_t> leftOut;
    for (const WindowInfo& w : filter.excluding)
        leftOut.push_back(w.windowID);
    EXPECT_EQ(leftOut, (std::vector<std::uint32_t>{77u, panel}))
        << "only our own windows are left out, the panel by its own id";
    EXPECT_EQ(config.width, 400) << "only the selection, at the screen's pixels";
}

// A window manager slow to list the panel: the first frame still leaves it out.
TEST_F(ScrollSession, ThePanelIsLeftOutBeforeTheWindowManagerListsIt)
{
    p.capture.content.windows.erase(p.capture.content.windows.begin()); // the panel not yet listed
    start();
    p.mainQueue.drain();
    ASSERT_FALSE(p.capture.requests.empty());
    const auto& excluding = p.capture.requests.front().first.excluding;
    ASSERT_EQ(excluding.size(), 1u);
    EXPECT_EQ(excluding[0].windowID, std::uint32_t(controller->hud()->winId()));
}

// The last scroll before Done, which no tick saw, is in the image.
TEST_F(ScrollSession, DoneTakesOneLastFrame)
{
    start();
    p.mainQueue.drain();
    offset += 150;
    p.mainQueue.advance(ScrollCaptureController::kTickInterval);
    offset += 120; // scrolled after the last tick
    // No tick interval passes after the second scroll, so its 120 rows can only come from a frame
    // that Done itself asks for: 400 + 150 + 120 = 670.
    controller->doneTapped();
    p.mainQueue.drain();
    ASSERT_EQ(completions, 1);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->height(), 400 + 270);
    EXPECT_TRUE(result->samePixels(source.subImage({0, 0, 400, 670})));
}

TEST_F(ScrollSession, TooFastShowsTheHintUntilTheNextAppend)
{
    start();
    p.mainQueue.drain();
    offset += 399; // more than a frame: nothing overlaps
    p.mainQueue.advance(ScrollCaptureController::kTickInterval);
    EXPECT_EQ(hint(), QStringLiteral("Couldn't align \u2014 scroll a bit slower."));
    // The misaligned frame added nothing, so the next one is still matched with the first. At 100
    // the two share 300 rows, enough to append and clear the hint.
    offset = 100; // back to where it joins
    p.mainQueue.advance(ScrollCaptureController::kTickInterval);
    EXPECT_EQ(hint(), QString());
}

// A view that keeps changing with nothing stitched for a second says so; a
// still view that could not be aligned keeps the first hint.
TEST_F(ScrollSession, AViewChangingWithNothingStitchedSaysSo)
{
    const QString misaligned = QStringLiteral("Couldn't align \u2014 scroll a bit slower.");
    start();
    p.mainQueue.drain();
    const QString firstStatus = status();
    // Steps of 1000 leave no row in common with the first frame or the previous one. The first
    // three ticks keep the plain hint, the fourth switches to the longer one.
    for (int tick = 1; tick <= 4; ++tick) {
        offset += 1000; // too far on, every frame
        p.mainQueue.advance(ScrollCaptureController::kTickInterval);
        if (tick < 4) {
            EXPECT_EQ(hint(), misaligned) << "tick " << tick;
        }
    }
    EXPECT_EQ(hint(), QStringLiteral("Couldn't align for a while \u2014 scroll slower, or leave out what moves."));
    // Held still before anything was stitched: that view is where the session starts.
    p.mainQueue.advance(ScrollCaptureController::kTickInterval);
    EXPECT_EQ(hint(), QString());
    // The view at 4000 has replaced the first frame rather than been added to it, so the height is
    // back to one view of 400 pixels.
    EXPECT_EQ(status(), firstStatus);
    offset += 150;
    p.mainQueue.advance(ScrollCaptureController::kTickInterval);
    EXPECT_EQ(status(), ScrollCaptureController::statusText(400 + 150, 2.0)) << "it stitches on from there";
}

TEST_F(ScrollSession, CancelWhileAFrameIsInFlightDropsIt)
{
    start();
    p.mainQueue.drain();
    offset += 100;
    // The tick's capture is queued; Cancel comes before it is answered.
    p.mainQueue.advance(ScrollCaptureController::kTickInterval - 0.01);
    // Cancel arrives from inside the answer, and a good image is still returned after it. The
    // queue stopped 0.01 short of the tick, so the next advance of 0.02 crosses it with this
    // handler in place.
    p.capture.produce = [this](const ContentFilter&, const CaptureConfiguration& c) -> Result<Image> {
        controller->cancelTapped();
        return source.subImage({0, offset, c.width, c.height});
    };
    p.mainQueue.advance(0.02);
    // Time for several more ticks, to show that a cancelled session neither completes again nor
    // delivers late.
    p.mainQueue.advance(1.0);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(result);
    EXPECT_TRUE(controller->finished());
}

TEST_F(ScrollSession, DoneBeforeAnyUsableFrameDeliversNothing)
{
    failNext = true;
    start();
    // Done comes before the queue is drained, and the first capture answered is an error. The
    // callback must still run once, with no image, or its owner would never learn that the session
    // ended.
    controller->doneTapped();
    p.mainQueue.drain();
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(result);
}

TEST_F(ScrollSession, ReachingTheHeightLimitEndsAsDone)
{
    start();
    p.mainQueue.drain();
    // Nobody taps Done here; the controller has to end by itself. The cap of 200 rounds only keeps
    // a session that never ends from looping forever.
    for (int i = 0; i < 200 && completions == 0; ++i) {
        offset += 300;
        p.mainQueue.advance(ScrollCaptureController::kTickInterval);
    }
    p.mainQueue.drain();
    ASSERT_EQ(completions, 1);
    ASSERT_TRUE(result);
    EXPECT_LE(result->height(), ScrollCaptureController::kMaxTotalHeight);
    // Less than one view short of the limit, so the session did not give up early.
    EXPECT_GT(result->height(), ScrollCaptureController::kMaxTotalHeight - 400);
}

TEST(ScrollCaptureController, StatusCountsPointsWithTheLocalesGrouping)
{
    // Set again because this plain test does not run the fixture's constructor. 2468 pixels at 2×
    // give 1234, grouped as 1,234; 601 give 300.5, shown as 300.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(ScrollCaptureController::statusText(2468, 2.0),
              QStringLiteral("1,234 px \u2014 scroll on, then click Done"));
    EXPECT_EQ(ScrollCaptureController::statusText(601, 2.0), QStringLiteral("300 px \u2014 scroll on, then click Done"));
}

// `name` becomes the suffix of the test's name, so it must be unique and hold only letters, digits
// and underscores.
struct PlacementCase {
    const char* name;
    Rect selection;
    Point expected;
};

class HudPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(HudPlacement, BelowAboveOrInsideWithinTheVisibleArea)
{
    const Rect visible{0, 80, 1440, 796}; // a dock below, a panel above
    EXPECT_EQ(ScrollCaptureController::hudOrigin({300, 117}, GetParam().selection, visible), GetParam().expected);
}

// y grows upwards and the visible area spans 80 to 876. Below: 400 − 117 − 12 = 271, centred at
// 600 − 150 = 450. With the selection at 100 that would be −29, under the dock, so it goes above:
// 100 + 300 + 12 = 412. With no room on either side it sits inside, at 80 + 12 = 92. Sideways it
// stays 8 from the edges: 1440 − 300 − 8 = 1132.
INSTANTIATE_TEST_SUITE_P(
    Table, HudPlacement,
    ::testing::Values(PlacementCase{"below", {400, 400, 400, 300}, {450, 271}},
                      PlacementCase{"aboveWhenTheDockIsBelow", {400, 100, 400, 300}, {450, 412}},
                      PlacementCase{"insideWhenItFillsTheHeight", {400, 80, 400, 796}, {450, 92}},
                      PlacementCase{"keptFromTheLeftEdge", {0, 400, 100, 300}, {8, 271}},
                      PlacementCase{"keptFromTheRightEdge", {1400, 400, 40, 300}, {1132, 271}}),
    [](const auto& row) { return std::string(row.param.name); });
