/*
 * Drives the picker's hit test with a table of windows and pointer positions, then checks
 * candidate filtering and caption text on their own. Window frames count y downwards from the
 * primary screen's top while the pointer counts y upwards, so each case crosses the flip list y =
 * 900 - pointer y. The same test body hands the window it found to the view's highlight
 * computation, so hit test and highlight must agree on where the window lies.
 */
#include "capture/picker/WindowPickerController.h"
#include "capture/picker/WindowPickerView.h"

#include "support/FakeScreens.h"
#include "support/FakeWorkspace.h"
#include "support/VirtualMainQueue.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// Must differ from the pids that stand for foreign windows here: 100 by default, and 0 in one
// case.
constexpr std::int64_t kOwnProcess = 999;

WindowInfo window(std::uint32_t id, Rect frame, int layer = 0, std::int64_t pid = 100, bool onScreen = true)
{
    return WindowInfo{id, frame, layer, onScreen, "Title", pid, "App"};
}

struct HitCase {
    const char* name;
    std::vector<WindowInfo> windows; // front to back, window-list space
    Point mouse;                     // global space, y up
    std::optional<std::uint32_t> picked;
};

std::string caseName(const ::testing::TestParamInfo<HitCase>& param) { return param.param.name; }

// The primary is 1440 × 900 points at the origin; a second monitor of
// 1280 × 800 lies above it, where window-list y is negative.
class PickerHitTest : public ::testing::TestWithParam<HitCase> {
protected:
    PickerHitTest()
    {
        // The test body picks its screen by index, so the primary must come first.
        screens.list.screens = {test::FakeScreens::make(0, 0, 1440, 900, 2.0, 1),
                                test::FakeScreens::make(0, 900, 1280, 800, 1.0, 2)};
    }
    test::FakeScreens screens;
    test::FakeWorkspace workspace;
    test::VirtualMainQueue queue;
};

TEST_P(PickerHitTest, FrontMostCandidateUnderThePointer)
{
    const HitCase& c = GetParam();
    WindowPickerController picker(screens, workspace, queue, ShareableContent{{}, c.windows}, kOwnProcess, {});
    EXPECT_EQ(picker.primaryScreenMaxY(), 900);
    const std::optional<WindowInfo> w = picker.windowUnder(c.mouse);
    // Stops here on a mismatch, so that past the early return both optionals hold a value.
    ASSERT_EQ(w.has_value(), c.picked.has_value()) << (w ? w->windowID : 0);
    if (!w)
        return;
    EXPECT_EQ(w->windowID, *c.picked);
    // The highlight lies on the window, on whichever screen holds the pointer.
    const Screen& screen = c.mouse.y >= 900 ? screens.list.screens[1] : screens.list.screens[0];
    const QRectF h = WindowPickerView::highlightRect(w->frame, 900, screen);
    // Turns the pointer into the screen's own coordinates, y down from its top: on the second
    // screen, whose top is 1700, (150, 1500) becomes (150, 200).
    const QPointF local(c.mouse.x - screen.frame.minX(), screen.frame.maxY() - c.mouse.y);
    EXPECT_TRUE(h.contains(local)) << h.x() << "," << h.y() << " " << h.width() << "×" << h.height();
}

// Pointer (110, 700) is list point (110, 200), inside the 39-wide frame, so only its width can
// rule it out. Pointer (600, 400) is (600, 500), past window 1's right edge at 500 but within
// window 2, which ends at 650.
INSTANTIATE_TEST_SUITE_P(
    Table, PickerHitTest,
    ::testing::Values(
        HitCase{"narrowWindowNever", {window(1, {100, 100, 39, 300})}, {110, 700}, std::nullopt},
        HitCase{"flatWindowNever", {window(1, {100, 100, 300, 39})}, {110, 790}, std::nullopt},
        HitCase{"fortyByFortyYes", {window(1, {100, 100, 40, 40})}, {110, 790}, 1},
        HitCase{"layer19Yes", {window(1, {100, 100, 400, 300}, 19)}, {200, 700}, 1},
        HitCase{"layer20Never", {window(1, {100, 100, 400, 300}, 20), window(2, {0, 0, 1440, 900})}, {200, 700}, 2},
        HitCase{"negativeLayerNever", {window(1, {100, 100, 400, 300}, -1)}, {200, 700}, std::nullopt},
        HitCase{"ownWindowNeverEvenInFront",
                {window(1, {100, 100, 400, 300}, 0, kOwnProcess), window(2, {150, 150, 400, 300})},
                {200, 700},
                2},
        HitCase{"withoutOwnerStays", {window(1, {100, 100, 400, 300}, 0, 0)}, {200, 700}, 1},
        HitCase{"offScreenNever", {window(1, {100, 100, 400, 300}, 0, 100, false)}, {200, 700}, std::nullopt},
        HitCase{"frontOneWins", {window(1, {100, 100, 400, 300}), window(2, {50, 50, 600, 600})}, {200, 700}, 1},
        HitCase{"behindWhereTheFrontOneIsNot",
                {window(1, {100, 100, 400, 300}), window(2, {50, 50, 600, 600})},
                {600, 400},
                2},
        HitCase{"farEdgeIsOutside", {window(1, {100, 100, 400, 300})}, {500, 700}, std::nullopt},
        HitCase{"secondaryAbovePrimary", {window(1, {100, -700, 300, 200})}, {150, 1500}, 1},
        HitCase{"secondaryAbovePrimaryMissed", {window(1, {100, -700, 300, 200})}, {150, 1300}, std::nullopt}),
    caseName);

TEST(PickerCandidates, KeepTheServicesFrontToBackOrder)
{
    const std::vector<WindowInfo> windows = {window(3, {0, 0, 100, 100}), window(1, {0, 0, 10, 10}),
                                             window(2, {0, 0, 100, 100})};
    // Window 1 is dropped for its 10 × 10 size; ids 3 and 2 keep their order, which sorting by id
    // would reverse.
    const std::vector<WindowInfo> kept = WindowPickerController::candidatesOf(windows, kOwnProcess);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].windowID, 3u);
    EXPECT_EQ(kept[1].windowID, 2u);
}

TEST(PickerCaption, ApplicationThenTitle)
{
    WindowInfo w = window(1, {0, 0, 100, 100});
    EXPECT_EQ(WindowPickerView::captionText(w), QStringLiteral("App \u2014 Title"));
    // An empty title must take the dash with it.
    w.title.clear();
    EXPECT_EQ(WindowPickerView::captionText(w), QStringLiteral("App"));
    w.applicationName.clear();
    EXPECT_EQ(WindowPickerView::captionText(w), QStringLiteral("Window"));
}

} // namespace
