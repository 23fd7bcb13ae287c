/*
 * Runs the area selection and the window picker over screens of different scales, and over one at
 * 1.5, and checks that both land on the place the pointer was really at. In the two-screen tests a
 * case names pixels, onGrab() turns them into the points of the cover that holds the grab, and the
 * events go to that cover even when they fall outside it. Results come back through each
 * controller's ending callback, kept in a list so that a second ending would show. The order is
 * the same throughout: set the cursor position and the input grab, call begin(), drain the queue,
 * then send events.
 */
#include "capture/CaptureGeometry.h"
#include "capture/overlay/RegionSelectionController.h"
#include "capture/overlay/RegionSelectionView.h"
#include "capture/picker/WindowPickerController.h"
#include "capture/picker/WindowPickerView.h"

#include "support/FakePointerPositions.h"
#include "support/FakeScreens.h"
#include "support/FakeWorkspace.h"
#include "support/VirtualMainQueue.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// LEFT, the primary at scale 2: 1600 × 1024 pixels are 800 × 512 points at
// (0, 0). RIGHT at scale 1: 960 × 1024 pixels from pixel 1600. Qt keeps
// each screen's top-left in pixels, so window-system x jumps from 800 to 1600.
// The grab is on the cover under the pointer when the key is pressed, and
// every pointer event reaches that cover's view, in its points.
constexpr std::uint32_t kLeft = 1, kRight = 2;

struct Monitor {
    std::uint32_t display;
    QPointF origin; // pixels and window-system points alike
    double scale;
    QPointF pointer; // window-system points, when the key is pressed there
};
const Monitor kMonitors[] = {{kLeft, {0, 0}, 2.0, {100, 100}}, {kRight, {1600, 0}, 1.0, {2000, 500}}};
// The array index follows from the display, so kMonitors has to keep LEFT first. An id other than
// kLeft gives RIGHT.
const Monitor& monitor(std::uint32_t display) { return kMonitors[display == kLeft ? 0 : 1]; }

class CoversAcrossScales : public ::testing::Test {
protected:
    CoversAcrossScales()
    {
        // The frames are global points with y going up from the primary's bottom edge. RIGHT
        // starts at -512 and is 1024 high, so its top is at 512, level with LEFT's.
        screens.list.screens = {test::FakeScreens::make(0, 0, 800, 512, 2.0, kLeft),
                                test::FakeScreens::make(1600, -512, 960, 1024, 1.0, kRight)};
    }
    // The body of a destructor runs before the members are destroyed, so covers waiting for
    // deletion go while the screens, workspace and queue still exist.
    ~CoversAcrossScales() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Where a pixel of the screen reaches the grabbing cover's view.
    static QPoint onGrab(std::uint32_t grab, QPoint pixel)
    {
        const Monitor& m = monitor(grab);
        // The result may lie outside the cover: pixel (1800, 200) is (900, 100) on LEFT, which is
        // 800 wide, and pixel (200, 200) is (-1400, 200) on RIGHT.
        return ((QPointF(pixel) - m.origin) / m.scale).toPoint();
    }
    // The caller has to name the view type that the controller really puts in its panels, because
    // the cast is not checked. Gives null when the display has no cover.
    template <class View, class Controller> static View* viewOn(Controller& c, std::uint32_t display)
    {
        for (const auto& panel : c.panels()) {
            auto* view = static_cast<View*>(panel->contentView());
            if (view->screen().displayID == display)
                return view;
        }
        return nullptr;
    }

    test::FakeScreens screens;
    test::FakeWorkspace workspace;
    test::VirtualMainQueue queue;
};

TEST_F(CoversAcrossScales, ADragIsTheSelectedAreaOfItsOwnScreenWhereverTheGrabIs)
{
    struct Case {
        const char* name;
        std::uint32_t grab;
        QPoint from, to; // pixels
        std::uint32_t screen;
        Rect rect; // global points
    };
    // In the first case pixels (200, 200) to (600, 400) are points (100, 100) to (300, 200) on
    // LEFT. Turned to y going up, the lower edge is 512 - 200 = 312. In the fourth x stops at
    // RIGHT's edge, 1600, while y runs on to 512 - 1000 = -488. In the fifth x stops at 800,
    // giving a width of 100.
    const Case cases[] = {
        {"key on 1x, drag on 2x", kRight, {200, 200}, {600, 400}, kLeft, {100, 312, 200, 100}},
        {"key on 2x, drag on 1x", kLeft, {1800, 200}, {2100, 500}, kRight, {1800, 12, 300, 300}},
        {"key on 2x, drag on 2x", kLeft, {200, 200}, {600, 400}, kLeft, {100, 312, 200, 100}},
        // Beyond its screen the drag follows the pointer along that screen's edges.
        {"from 1x into 2x", kRight, {1700, 100}, {1500, 1000}, kRight, {1600, -488, 100, 900}},
        {"from 2x into 1x", kLeft, {1400, 100}, {1800, 900}, kLeft, {700, 62, 100, 400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::optional<RegionSelection>> endings;
        // The snapshots are in pixels: 800 × 512 points at scale 2 are 1600 × 1024.
        SnapshotMap snapshots{{kLeft, Image::create(1600, 1024)}, {kRight, Image::create(960, 1024)}};
        RegionSelectionController controller(screens, workspace, queue, snapshots, std::nullopt,
                                             [&](std::optional<RegionSelection> s) { endings.push_back(s); });
        // The cursor's place at begin() decides which cover asks for the grab, and so lets each
        // case choose it.
        controller.cursorPosition = [&] { return monitor(c.grab).pointer; };
        std::uint32_t grabbed = 0;
        controller.setInputGrab([&](OverlayPanel& panel) {
            grabbed = static_cast<RegionSelectionView*>(panel.contentView())->screen().displayID;
            return true;
        });
        controller.begin();
        queue.drain();
        // Without this a case could pass with the grab on the wrong cover, and the pair of scales
        // it is named after would not be tested.
        ASSERT_EQ(grabbed, c.grab);
        auto* grab = viewOn<RegionSelectionView>(controller, c.grab);
        // Press and release both go to the cover with the grab, whichever screen the pixels are
        // on, with no move between them: the release alone must set the far corner.
        QTest::mousePress(grab, Qt::LeftButton, {}, onGrab(c.grab, c.from));
        QTest::mouseRelease(grab, Qt::LeftButton, {}, onGrab(c.grab, c.to));
        ASSERT_EQ(endings.size(), 1u);
        ASSERT_TRUE(endings[0]);
        EXPECT_EQ(endings[0]->screen.displayID, c.screen);
        EXPECT_EQ(endings[0]->rect, c.rect);
    }
}

TEST_F(CoversAcrossScales, TheWindowUnderThePointerIsHighlightedAndPickedWhereverTheGrabIs)
{
    // Window-list points: each screen's pixels shrunk around its own top-left.
    const WindowInfo leftWindow{11, {100, 100, 200, 150}, 0, true, "Left", 100, "App"};
    const WindowInfo rightWindow{12, {1800, 150, 240, 180}, 0, true, "Right", 100, "App"};
    struct Case {
        const char* name;
        std::uint32_t grab;
        QPointF pointer; // window-system points, when the key is pressed
        QPoint click;    // pixels
        std::uint32_t picked;
    };
    // A click on pixel (1900, 200) reaches LEFT's cover as (950, 100), and one on (400, 300)
    // reaches RIGHT's as (-1200, 300). The left window covers pixels (200, 200) to (600, 500), so
    // the second click is inside it.
    const Case cases[] = {
        {"key on 2x, click on 1x", kLeft, {200, 150}, {1900, 200}, 12},
        {"key on 1x, click on 2x", kRight, {1900, 200}, {400, 300}, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::optional<WindowInfo>> endings;
        WindowPickerController picker(screens, workspace, queue, ShareableContent{{}, {leftWindow, rightWindow}}, 0,
                                      [&](std::optional<WindowInfo> w) { endings.push_back(w); });
        picker.beep = {};
        picker.cursorPosition = [&] { return c.pointer; };
        picker.setInputGrab([](OverlayPanel&) { return true; });
        picker.begin();
        queue.drain();
        auto* grab = viewOn<WindowPickerView>(picker, c.grab);
        // No pointer event has been sent yet, so the highlight must come from the cursor position
        // read when the picker began.
        ASSERT_TRUE(grab->highlighted());
        EXPECT_EQ(grab->highlighted()->windowID, c.grab == kLeft ? 11u : 12u) << "the window under the key press";

        QTest::mousePress(grab, Qt::LeftButton, {}, onGrab(c.grab, c.click));
        ASSERT_EQ(endings.size(), 1u);
        ASSERT_TRUE(endings[0]) << "the click found no window";
        EXPECT_EQ(endings[0]->windowID, c.picked);
    }
}

TEST_F(CoversAcrossScales, AWindowAcrossBothScreensIsFramedOnBothPartsAndPickedOnEither)
{
    // Pixels 1400–1900 × 600–900: its centre is on the 1× screen, whose points the list gives.
    const WindowInfo across{13, {1400, 600, 500, 300}, 0, true, "Across", 100, "App"};
    // The screens meet at pixel 1600, so the first click is on the window's left part and the
    // second on its right.
    for (const QPoint click : {QPoint(1500, 700), QPoint(1800, 700)}) {
        SCOPED_TRACE(click.x());
        std::vector<std::optional<WindowInfo>> endings;
        WindowPickerController picker(screens, workspace, queue, ShareableContent{{}, {across}}, 0,
                                      [&](std::optional<WindowInfo> w) { endings.push_back(w); });
        picker.beep = {};
        picker.cursorPosition = [] { return monitor(kRight).pointer; };
        picker.setInputGrab([](OverlayPanel&) { return true; });
        picker.begin();
        queue.drain();
        auto* left = viewOn<WindowPickerView>(picker, kLeft);
        auto* right = viewOn<WindowPickerView>(picker, kRight);
        picker.mouseMoved(click);
        ASSERT_TRUE(left->highlighted() && right->highlighted());
        // Half of (1400, 600, 500, 300), since LEFT starts at pixel 0 and has two pixels to a
        // point. The frame runs on to 950, past the cover's width of 800, and is not cut there.
        EXPECT_EQ(left->highlighted()->frame, (Rect{700, 300, 250, 150})) << "its pixels in the 2× screen's points";
        EXPECT_EQ(right->highlighted()->frame, across.frame);

        // The grab stays on RIGHT for both clicks, so the one on LEFT's part arrives at x = -100.
        QTest::mousePress(right, Qt::LeftButton, {}, onGrab(kRight, click));
        ASSERT_EQ(endings.size(), 1u);
        ASSERT_TRUE(endings[0]);
        EXPECT_EQ(endings[0]->windowID, 13u);
        // The picked window carries the frame from the list and not the one converted for LEFT's
        // cover, even when the click was on that side.
        EXPECT_EQ(endings[0]->frame, across.frame) << "the window as the list gives it";
    }
}

} // namespace

// At 1.5 Qt rounds the pointer to whole points, half a point from the pixel
// at most: with the window system's own pixels a drag and a click land on
// the pixel the pointer was on, and without them on Qt's points.
TEST(CoversAtAFractionalScale, TheSelectionAndThePickGoByThePointersOwnPixel)
{
    constexpr std::uint32_t kScreen = 3;
    test::FakeScreens screens;
    screens.list.screens = {test::FakeScreens::make(0, 0, 1000, 800, 1.5, kScreen)};
    test::FakeWorkspace workspace;
    test::VirtualMainQueue queue;
    using Event = PointerPositions::Event;
    // Each event as Qt hands it: at its pixel's point, rounded.
    const auto send = [](QWidget* view, QEvent::Type type, QPoint pixel, quint64 time) {
        // Pixel (202, 151) is point (134.67, 100.67) and is sent as (135, 101), which taken back
        // to pixels is (202.5, 151.5).
        const QPointF at = (QPointF(pixel) / 1.5).toPoint();
        QMouseEvent e(type, at, view->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, {});
        // The time ties an event to its entry in the pointer's list: the values 7 to 10 passed to
        // send() are those listed with the pixels.
        e.setTimestamp(time);
        QCoreApplication::sendEvent(view, &e);
    };
    // Makes one selection and one pick, with the true pixels listed or with the list left empty,
    // when the controllers have nothing but the rounded points.
    const auto run = [&](bool told) {
        SCOPED_TRACE(told ? "the pixels told" : "Qt's points only");
        test::FakePointerPositions pointer;
        if (told)
            pointer.told = {{Event::press, 7, {202, 151}}, {Event::move, 8, {703, 452}}, {Event::release, 9, {703, 452}},
                            {Event::press, 10, {152, 551}}};

        std::optional<RegionSelection> chosen;
        SnapshotMap snapshots{{kScreen, Image::create(1500, 1200)}};
        RegionSelectionController selection(screens, workspace, queue, snapshots, std::nullopt,
                                            [&](std::optional<RegionSelection> s) { chosen = s; });
        selection.cursorPosition = [] { return QPointF(100, 100); };
        selection.setInputGrab([](OverlayPanel&) { return true; });
        selection.setPointerPositions(&pointer);
        selection.begin();
        queue.drain();
        QWidget* view = selection.panels().front()->contentView();
        send(view, QEvent::MouseButtonPress, {202, 151}, 7);
        send(view, QEvent::MouseMove, {703, 452}, 8);
        send(view, QEvent::MouseButtonRelease, {703, 452}, 9);
        ASSERT_TRUE(chosen);
        // Cropping turns the chosen points back into whole pixels. With the pixels told, the area
        // is 703 - 202 = 501 by 452 - 151 = 301. From Qt's points it is 501 by 451.5 - 151.5 =
        // 300, one row short.
        const auto area = CaptureGeometry::crop(snapshots[kScreen], chosen->rect, chosen->screen);
        ASSERT_TRUE(area);
        // Qt's (135, 101) to (469, 301) points are pixels (202.5, 151.5) to (703.5, 451.5).
        EXPECT_EQ(QSize(area->width(), area->height()), told ? QSize(501, 301) : QSize(501, 300));

        // A window a third of a point from a whole one, clicked on its top-left pixel.
        const WindowInfo window{21, {152 / 1.5, 551 / 1.5, 200, 150}, 0, true, "Window", 100, "App"};
        std::vector<std::optional<WindowInfo>> picked;
        WindowPickerController picker(screens, workspace, queue, ShareableContent{{}, {window}}, 0,
                                      [&](std::optional<WindowInfo> w) { picked.push_back(w); });
        picker.beep = {};
        picker.cursorPosition = [] { return QPointF(100, 100); };
        picker.setInputGrab([](OverlayPanel&) { return true; });
        picker.setPointerPositions(&pointer);
        picker.begin();
        queue.drain();
        // The window starts at x = 152 / 1.5 = 101.33, and Qt's rounded 101 lies to the left of
        // that. Such a click still ends the picker, with no window, so there is one ending either
        // way.
        send(picker.panels().front()->contentView(), QEvent::MouseButtonPress, {152, 551}, 10);
        ASSERT_EQ(picked.size(), 1u);
        EXPECT_EQ(picked[0].has_value(), told) << "Qt's point (101, 367) is pixel (151.5, 550.5), outside";
        // The work still queued runs here, while the controllers and the pointer positions it may
        // use are alive, as they go when this lambda returns.
        queue.drain();
    };
    for (const bool told : {true, false}) {
        run(told);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the covers retired
    }
}
