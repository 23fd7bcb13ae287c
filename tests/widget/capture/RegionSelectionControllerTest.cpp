#include "capture/overlay/RegionSelectionController.h"
#include "capture/overlay/RegionSelectionView.h"

#include "support/FakeScreens.h"
#include "support/FakeWorkspace.h"
#include "support/VirtualMainQueue.h"

#include <QCoreApplication>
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
        screens.list.screens = {test::FakeScreens::make(0, 0, 400, 300, 1.0, 1),
                                test::FakeScreens::make(-300, 300, 300, 200, 1.0, 2)};
        workspace.activeWindow = 31;
    }
    ~SelectionController() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    std::unique_ptr<RegionSelectionController> make(std::vector<std::uint32_t> displays)
    {
        SnapshotMap snapshots;
        for (std::uint32_t id : displays)
            snapshots[id] = Image::create(400, 300);
        auto c = std::make_unique<RegionSelectionController>(
            screens, workspace, queue, snapshots, std::nullopt,
            [this](std::optional<RegionSelection> s) { endings.push_back(std::move(s)); });
        c->cursorPosition = [] { return QPointF(100, 100); }; // on the primary
        c->setInputGrab([this](OverlayPanel& panel) {
            grabbed.push_back(panel.geometry());
            return true;
        });
        return c;
    }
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
    QTest::mouseRelease(upper, Qt::LeftButton, {}, QPoint(50, 50));
    ASSERT_EQ(endings.size(), 1u);
    ASSERT_TRUE(endings[0]);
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

} // namespace
