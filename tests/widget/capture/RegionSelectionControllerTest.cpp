/*
 * Drives the selection controller from begin() to its completion with fake screens, a fake
 * workspace and a main queue that the tests drain by hand. begin() creates the covers hidden;
 * draining the queue lets them show and the input grab happen, so most tests drain before they
 * send mouse or key events. Each completion lands in endings, where an empty optional means no
 * region was chosen, and its size shows whether a selection ended exactly once.
 */
#include "capture/overlay/RegionSelectionController.h"
#include "capture/overlay/RegionSelectionView.h"

#include "support/FakeScreens.h"
#include "support/FakeWorkspace.h"
#include "support/VirtualMainQueue.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// A 400 × 300 primary, and a 300 × 200 monitor above-left of it, where
// global x is negative and window-system y too.
class SelectionController : public ::testing::Test {
protected:
    SelectionController()
    {
        // The second screen's bottom edge is at global y 300 and its top at 500, so in
        // window-system coordinates, with y down from the primary's top, it starts at 300 − 500 =
        // −200.
        screens.list.screens = {test::FakeScreens::make(0, 0, 400, 300, 1.0, 1),
                                test::FakeScreens::make(-300, 300, 300, 200, 1.0, 2)};
        // The window that has to be activated again when a selection ends.
        workspace.activeWindow = 31;
    }
    // Deletions posted with deleteLater() wait for an event loop, which the tests do not run to
    // its end. Delivering them here destroys leftover widgets while the fixture's members still
    // exist.
    ~SelectionController() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Displays named here get a snapshot whether or not such a screen exists, which is how a test
    // sets up a mismatch. The callbacks capture the fixture, so the controller must not outlive
    // it.
    std::unique_ptr<RegionSelectionController> make(std::vector<std::uint32_t> displays)
    {
        SnapshotMap snapshots;
        for (std::uint32_t id : displays)
            snapshots[id] = Image::create(400, 300);
        auto c = std::make_unique<RegionSelectionController>(
            screens, workspace, queue, snapshots, std::nullopt,
            [this](std::optional<RegionSelection> s) { endings.push_back(std::move(s)); });
        c->cursorPosition = [] { return QPointF(100, 100); }; // on the primary
        // Replaces the real input grab: it notes which cover was asked for and returns true.
        c->setInputGrab([this](OverlayPanel& panel) {
            grabbed.push_back(panel.geometry());
            return true;
        });
        return c;
    }
    // Null when the display has no cover. The cast relies on each panel holding a
    // RegionSelectionView, and the pointer must not be used once the cover has been deleted.
    RegionSelectionView* viewOn(RegionSelectionController& c, std::uint32_t display)
    {
        for (const auto& panel : c.panels()) {
            auto* view = static_cast<RegionSelectionView*>(panel->contentView());
            if (view->screen().displayID == display)
                return view;
        }
        return nullptr;
    }

    test::FakeScreens screens;
    test::FakeWorkspace workspace;
    test::VirtualMainQueue queue;
    std::vector<std::optional<RegionSelection>> endings;
    std::vector<QRect> grabbed;
};

TEST_F(SelectionController, CoversOnlyScreensWithASnapshotAndGrabsWhereThePointerIs)
{
    auto c = make({1, 2});
    c->begin();
    queue.drain();
    ASSERT_EQ(c->panels().size(), 2u);
    EXPECT_EQ(c->panels()[0]->geometry(), QRect(0, 0, 400, 300));
    EXPECT_EQ(c->panels()[1]->geometry(), QRect(-300, -200, 300, 200));
    EXPECT_EQ(grabbed, std::vector<QRect>{QRect(0, 0, 400, 300)});

    // The first controller is still alive, so grabbed goes on growing and only its last entry
    // belongs to this one. The pointer at (100, 100) lies outside the only cover.
    auto one = make({2});
    one->begin();
    queue.drain();
    ASSERT_EQ(one->panels().size(), 1u) << "a screen attached after the snapshots gets no cover";
    EXPECT_EQ(grabbed.back(), QRect(-300, -200, 300, 200)) << "the pointer is on no cover: the first one";
    EXPECT_TRUE(endings.empty());
}

TEST_F(SelectionController, TheCoversShowOnlyOnceTheirFirstFramesArePainted)
{
    auto c = make({1, 2});
    c->begin();
    ASSERT_EQ(c->panels().size(), 2u);
    EXPECT_FALSE(c->panels()[0]->isVisible()) << "the primary's frame is still being painted off the main thread";
    EXPECT_TRUE(grabbed.empty());
    queue.drain();
    EXPECT_TRUE(c->panels()[0]->isVisible());
    EXPECT_TRUE(c->panels()[1]->isVisible());
    EXPECT_EQ(grabbed.size(), 1u);
}

TEST_F(SelectionController, EndedWhileItsFramesArePaintedItNeverShows)
{
    auto c = make({1, 2});
    c->begin();
    // A QPointer, because ending may delete the cover before the check below; deleted and hidden
    // are both accepted.
    QPointer<OverlayPanel> panel = c->panels()[0];
    c->finish(std::nullopt, std::nullopt);
    queue.drain();
    ASSERT_EQ(endings.size(), 1u);
    EXPECT_FALSE(endings[0]);
    EXPECT_TRUE(grabbed.empty());
    EXPECT_TRUE(panel.isNull() || !panel->isVisible());
}

TEST_F(SelectionController, WithNoSnapshotForAnyScreenItEndsAtOnce)
{
    auto c = make({9});
    c->begin();
    queue.drain();
    EXPECT_TRUE(c->panels().empty());
    ASSERT_EQ(endings.size(), 1u);
    EXPECT_FALSE(endings[0]);
}

TEST_F(SelectionController, ADragOnTheUpperLeftScreenIsReportedInGlobalSpace)
{
    auto c = make({1, 2});
    c->begin();
    queue.drain();
    RegionSelectionView* upper = viewOn(*c, 2);
    ASSERT_TRUE(upper);
    // Real events, reaching the controller by their global position.
    QTest::mousePress(upper, Qt::LeftButton, {}, QPoint(200, 140));
    // No move is sent between press and release, so the release position alone has to set the
    // second corner.
    QTest::mouseRelease(upper, Qt::LeftButton, {}, QPoint(50, 50));
    ASSERT_EQ(endings.size(), 1u);
    ASSERT_TRUE(endings[0]);
    // The drag spans (50, 50) to (200, 140) in the view. Global x is −300 + 50 = −250, and y is
    // the lower edge measured upwards, 300 + (200 − 140) = 360.
    EXPECT_EQ(endings[0]->rect, (Rect{-250, 360, 150, 90}));
    EXPECT_EQ(endings[0]->screen.displayID, 2u);
    EXPECT_TRUE(c->panels().empty()) << "the covers are gone before the completion";
    EXPECT_EQ(workspace.windowActivations, std::vector<std::uint64_t>{31});
}

TEST_F(SelectionController, EscapeOnAnyCoverCancelsAndEndsOnce)
{
    auto c = make({1, 2});
    c->begin();
    queue.drain();
    QPointer<OverlayPanel> panel = c->panels()[1];
    RegionSelectionView* primary = viewOn(*c, 1);
    QTest::mousePress(primary, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::keyClick(panel.data(), Qt::Key_Escape);
    // The drag was still open when Escape ended the selection. Neither this late release nor the
    // direct finish() below may add a second ending.
    QTest::mouseRelease(primary, Qt::LeftButton, {}, QPoint(300, 200));
    c->finish(Rect{0, 0, 50, 50}, screens.list.screens[0]);
    ASSERT_EQ(endings.size(), 1u);
    EXPECT_FALSE(endings[0]);
    EXPECT_EQ(workspace.windowActivations.size(), 1u);
    ASSERT_FALSE(panel.isNull()) << "a cover goes only once its memory is given back, off the main thread";
    EXPECT_FALSE(panel->isVisible()) << "but it is hidden at once";
    queue.drain();
    EXPECT_TRUE(panel.isNull());
}

void moveTo(QWidget* view, QPointF to, Qt::MouseButtons buttons)
{
    // A move carries no button of its own; the ones held down go in the buttons argument, which is
    // what makes it a drag. sendEvent() delivers it before returning, so the selection can be
    // checked straight away.
    QMouseEvent move(QEvent::MouseMove, to, view->mapToGlobal(to), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
}

TEST_F(SelectionController, KeysMoveADraggedSelectionWhichThenWaitsForEnter)
{
    auto c = make({1, 2});
    c->begin();
    queue.drain();
    RegionSelectionView* primary = viewOn(*c, 1);
    QTest::mousePress(primary, Qt::LeftButton, {}, QPoint(100, 100));
    moveTo(primary, QPointF(200, 150), Qt::LeftButton);
    QTest::keyClick(primary, Qt::Key_Right);
    QTest::keyClick(primary, Qt::Key_Right);
    // The drag gave (100, 100) with size 100 × 50, and two key steps took x to 102. From then on
    // this move and the release must leave it alone.
    moveTo(primary, QPointF(250, 250), Qt::LeftButton);
    QTest::mouseRelease(primary, Qt::LeftButton, {}, QPoint(250, 250));
    EXPECT_TRUE(endings.empty()) << "moved by keys, the selection waits for Enter";
    EXPECT_EQ(primary->selection(), QRectF(102, 100, 100, 50)) << "the pointer no longer changes it";
    QTest::keyClick(primary, Qt::Key_Down, Qt::AltModifier);
    QTest::keyClick(primary, Qt::Key_Return);
    ASSERT_EQ(endings.size(), 1u);
    ASSERT_TRUE(endings[0]);
    // Alt+Down lengthened the height from 50 to 51, so the lower edge is at 151 in the view and at
    // 300 − 151 = 149 in global space.
    EXPECT_EQ(endings[0]->rect, (Rect{102, 149, 100, 51}));
    EXPECT_EQ(endings[0]->screen.displayID, 1u);
}

TEST_F(SelectionController, EnterDuringADragTakesItAsAMouseUpWould)
{
    auto c = make({1});
    c->begin();
    queue.drain();
    RegionSelectionView* primary = viewOn(*c, 1);
    QTest::mousePress(primary, Qt::LeftButton, {}, QPoint(10, 20));
    moveTo(primary, QPointF(60, 90), Qt::LeftButton);
    // Key_Enter is the keypad's key; the main one, Key_Return, is used in the test above.
    QTest::keyClick(primary, Qt::Key_Enter);
    ASSERT_EQ(endings.size(), 1u);
    ASSERT_TRUE(endings[0]);
    // From (10, 20) to (60, 90) is 50 × 70, with its lower edge at global y 300 − 90 = 210.
    EXPECT_EQ(endings[0]->rect, (Rect{10, 210, 50, 70}));
    QTest::mouseRelease(primary, Qt::LeftButton, {}, QPoint(60, 90));
    EXPECT_EQ(endings.size(), 1u);
}

TEST_F(SelectionController, TheMagnifierShowsWhileItsKeyIsHeldOrAlwaysWhenAsked)
{
    for (const bool always : {false, true}) {
        auto c = make({1, 2});
        c->setMagnifierAlwaysShown(always);
        c->begin();
        queue.drain();
        RegionSelectionView* primary = viewOn(*c, 1);
        RegionSelectionView* upper = viewOn(*c, 2);
        EXPECT_EQ(primary->magnifierShown(), always);
        QTest::keyPress(primary, RegionSelectionController::kMagnifierKey);
        EXPECT_TRUE(primary->magnifierShown());
        EXPECT_TRUE(upper->magnifierShown()) << "on whichever screen the pointer goes";
        QTest::keyPress(primary, RegionSelectionController::kMagnifierKey, Qt::NoModifier, -1);
        // The last argument marks the release as auto-repeat, as some platforms send while a key
        // is held down.
        QKeyEvent repeat(QEvent::KeyRelease, RegionSelectionController::kMagnifierKey, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(primary, &repeat);
        EXPECT_TRUE(primary->magnifierShown()) << "a key's auto-repeat is not its release";
        QTest::keyRelease(primary, RegionSelectionController::kMagnifierKey);
        EXPECT_EQ(primary->magnifierShown(), always) << (always ? "always" : "held");
        EXPECT_TRUE(endings.empty());
        c->cancel();
        // cancel() adds an ending of its own, which would fail the next round's check that there
        // are none.
        endings.clear();
    }
}

} // namespace
