/*
 * Shows plain-coloured captures through a PreviewPresenter and checks the thumbnail's place, its
 * pixels, its lifetime and what the pointer does to it. The screens are fakes and time is virtual:
 * it moves when a test calls queue.advance(), so the six seconds and the fade cost no waiting. A
 * test calls show(), takes the window from panel() and either grabs its pixels or sends it events.
 * panel() is null once a thumbnail is dismissed or fading, and fadingCount() tells the latter.
 * Qt's deferred deletions are sent by hand, through flushDeletes(), before the tests check what
 * was deleted.
 */
#include "delivery/PreviewPresenter.h"

#include "support/FakeScreens.h"
#include "support/VirtualMainQueue.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>

using namespace quorvel;

struct SizeCase {
    // Both sizes are in points, that is after the capture's pixels are divided by its scale.
    Size capture, expected;
};

class PreviewSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(PreviewSize, FitsWithoutEnlarging)
{
    const Size s = PreviewPresenter::thumbnailSize(GetParam().capture);
    EXPECT_DOUBLE_EQ(s.width, GetParam().expected.width);
    EXPECT_DOUBLE_EQ(s.height, GetParam().expected.height);
}

// 1440 × 900 shrinks by 260 / 1440, giving a height of 162.5, and 100 × 50 stays as it is. The
// last two cases meet the lower bounds: 30 × 20 is raised to 60 × 40, and 2000 × 10 would come out
// 1.3 high but gets 40.
INSTANTIATE_TEST_SUITE_P(Cases, PreviewSize,
                         ::testing::Values(SizeCase{{1440, 900}, {260, 162.5}}, SizeCase{{100, 50}, {100, 50}},
                                           SizeCase{{30, 20}, {60, 40}}, SizeCase{{2000, 10}, {260, 40}}));

namespace {
// The colour is written 0xAARRGGBB and copied as it lies in memory, so on a little-endian machine
// 0xFF3366CC becomes the bytes CC 66 33 FF.
Image solid(int w, int h, std::uint32_t colour)
{
    Image img = Image::create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            std::memcpy(img.mutableRow(y) + x * 4, &colour, 4);
    return img;
}

// Deletes the widgets that were given to deleteLater(). The tests run no event loop that would do
// it for them.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class Preview : public ::testing::Test {
protected:
    // The presenter already exists when this body runs, so it has to read the screens at show()
    // and not when it is built.
    Preview()
    {
        screens.list.screens = {test::FakeScreens::make(0, 0, 1440, 900, 2.0, 1)};
        screens.list.main = screens.list.screens.front();
    }
    test::FakeScreens screens;
    test::VirtualMainQueue queue;
    PreviewPresenter presenter{screens, queue};
    int edits = 0;
};
} // namespace

TEST_F(Preview, SitsInTheCornerWithoutTakingFocus)
{
    presenter.show(solid(2880, 1800, 0xFF3366CCu), 2.0, [this] { ++edits; });
    PreviewThumbView* panel = presenter.panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    // Visible frame 1440 × 876 from the bottom: 16 points in from its right and bottom.
    const QRect g = panel->geometry();
    // QRect::right() is the last column inside, hence the + 1. The panel spans x from 1164 to
    // 1424, and its lower edge is at 884.
    EXPECT_EQ(g.right() + 1, 1440 - 16);
    EXPECT_EQ(g.bottom() + 1, 900 - 16);
    EXPECT_EQ(g.width(), 260);
    // A widget's height is whole, so 162.5 may become 162 or 163, and both are within the
    // tolerance.
    EXPECT_NEAR(g.height(), 162.5, 0.5);
    EXPECT_TRUE(panel->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(panel->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));
}

TEST_F(Preview, DrawsTheImageInARoundedWhiteBorder)
{
    presenter.show(solid(400, 200, 0xFF3366CCu), 2.0, {});
    PreviewThumbView* panel = presenter.panel();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->size(), QSize(200, 100));
    // RGB32 reads back with an alpha of 0xFF, so pixels can be compared with the full colour
    // value.
    const QImage shot = panel->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shot.pixel(100, 50), 0xFF3366CCu) << "the capture fills the view";
    const QColor border = shot.pixelColor(100, 0);
    // The capture's own red is 0x33, 51, so only a light border over it can pass 180. Its blue is
    // 204 already and would pass the next check without one.
    EXPECT_GT(border.red(), 180) << "a light border along the edge";
    EXPECT_GT(border.blue(), 200);
    EXPECT_FALSE(panel->mask().contains(QPoint(0, 0))) << "the corners are cut away";
    EXPECT_TRUE(panel->mask().contains(QPoint(100, 50)));
}

// Clean corners and edges: what the shape keeps is the picture or the light
// border over it, never the dark panel showing through the corners' curve or
// along an edge where the capture's proportions round to a fraction of a pixel.
TEST_F(Preview, TheCornersAndEdgesShowNoDarkSliver)
{
    // 400 × 200 gives an exact 200 × 100 panel. 1280 × 800 is 640 × 400 points and shrinks to 260
    // × 162.5, the half pixel that could leave a line uncovered.
    for (const QSize capture : {QSize(400, 200), QSize(1280, 800)}) {
        SCOPED_TRACE(capture.width());
        presenter.show(solid(capture.width(), capture.height(), 0xFF3366CCu), 2.0, {});
        PreviewThumbView* panel = presenter.panel();
        ASSERT_NE(panel, nullptr);
        const QImage shot = panel->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const double dpr = shot.devicePixelRatio();
        const int w = panel->width(), h = panel->height();
        std::vector<QPoint> places;
        // Each point of a 12 × 12 square is mirrored into all four corners, which makes 576
        // places.
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x)
                places.insert(places.end(), {{x, y}, {w - 1 - x, y}, {x, h - 1 - y}, {w - 1 - x, h - 1 - y}});
        // Between the corners the two outermost columns on each side are sampled at every seventh
        // row.
        for (int y = 12; y < h - 12; y += 7)
            places.insert(places.end(), {{0, y}, {1, y}, {w - 1, y}, {w - 2, y}});
        for (const QPoint at : places) {
            // What the mask cuts away is never seen, so its colour does not matter.
            if (!panel->mask().contains(at))
                continue;
            const QColor c = shot.pixelColor(int(at.x() * dpr), int(at.y() * dpr));
            // The floor is the capture's colour less 8 a channel, 43, 94 and 196. White blended
            // over it only raises the values, while a dark panel showing through pulls them below.
            EXPECT_TRUE(c.red() >= 0x33 - 8 && c.green() >= 0x66 - 8 && c.blue() >= 0xCC - 8)
                << "dark at " << at.x() << "," << at.y() << ": " << c.name().toStdString();
        }
    }
}

TEST_F(Preview, StaysSixSecondsThenFades)
{
    presenter.show(solid(100, 100, 0xFF000000u), 1.0, {});
    queue.advance(5.9);
    ASSERT_NE(presenter.panel(), nullptr);
    // Now at 6.1 seconds: the thumbnail has left panel() but its window is still fading, and by
    // 6.4 the fade is over.
    queue.advance(0.2);
    EXPECT_EQ(presenter.panel(), nullptr);
    EXPECT_EQ(presenter.fadingCount(), 1u);
    queue.advance(0.3);
    flushDeletes();
    EXPECT_EQ(presenter.fadingCount(), 0u);
}

TEST_F(Preview, ASecondShowReplacesAtOnceAndRestartsTheClock)
{
    presenter.show(solid(100, 100, 0xFF000000u), 1.0, [this] { edits += 1; });
    queue.advance(4.0);
    // Shown at 4.0 seconds. On the first thumbnail's clock it would go at 6.0, on its own at 10.0,
    // so it must be there at 9.0 and gone at 10.1.
    presenter.show(solid(100, 50, 0xFFFFFFFFu), 1.0, [this] { edits += 10; });
    flushDeletes();
    EXPECT_EQ(presenter.fadingCount(), 0u) << "no fade for the replaced thumbnail";
    ASSERT_NE(presenter.panel(), nullptr);
    EXPECT_EQ(presenter.panel()->size(), QSize(100, 50));
    const QImage shot = presenter.panel()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shot.pixel(50, 25), 0xFFFFFFFFu) << "the second capture, not the first";
    queue.advance(5.0);
    EXPECT_NE(presenter.panel(), nullptr) << "its own six seconds";
    queue.advance(1.1);
    EXPECT_EQ(presenter.panel(), nullptr);
    // The second thumbnail is fading by now, and a dismissal without animation must end that fade
    // without waiting for the clock.
    presenter.dismiss(false);
    flushDeletes();
    EXPECT_EQ(presenter.fadingCount(), 0u) << "a capture removes fading ones at once";
}

// Each thumbnail is drawn in the window kept from the one before.
TEST_F(Preview, TheWindowIsKeptForTheNextThumbnail)
{
    presenter.show(solid(100, 100, 0xFF000000u), 1.0, {});
    // The QPointer would be null after flushDeletes() had the window been deleted, which tells a
    // kept window from a new one at the same address.
    QPointer<PreviewThumbView> first = presenter.panel();
    queue.advance(6.1); // fading
    presenter.dismiss(false);
    flushDeletes();
    ASSERT_FALSE(first.isNull()) << "kept, hidden, for the next thumbnail";
    EXPECT_FALSE(first->isVisible());

    presenter.show(solid(60, 40, 0xFF3366CCu), 1.0, {});
    EXPECT_EQ(presenter.panel(), first.data());
    EXPECT_TRUE(first->isVisible());
    const QImage shot = first->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shot.pixel(30, 20), 0xFF3366CCu);
}

TEST_F(Preview, AClickOpensTheEditorAndRemovesThePanel)
{
    presenter.show(solid(300, 200, 0xFF000000u), 1.0, [this] { ++edits; });
    PreviewThumbView* panel = presenter.panel();
    ASSERT_NE(panel, nullptr);
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(presenter.panel(), nullptr);
    EXPECT_TRUE(bool(presenter.onEdit())) << "the callback is kept after dismissal";
    // Runs past the six seconds, so a timer left over from the dismissed thumbnail would have
    // fired by now. It must not call the editor again.
    queue.advance(10);
    EXPECT_EQ(edits, 1);
}

// The pointer coming onto the thumbnail says an editor is likely next, with
// the thumbnail's pixel ratio, so that the editor's icons are drawn for it.
TEST_F(Preview, ThePointerOnItSaysAnEditorIsLikely)
{
    std::vector<qreal> hovers;
    presenter.setHoverHandler([&hovers](qreal ratio) { hovers.push_back(ratio); });
    presenter.show(solid(300, 200, 0xFF000000u), 2.0, [this] { ++edits; });
    PreviewThumbView* panel = presenter.panel();
    ASSERT_NE(panel, nullptr);
    // The event is sent straight to the panel, so the test does not depend on where the real
    // pointer is. sendEvent() returns after it is handled, and the handler has run by the next
    // line.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(panel, &enter);
    ASSERT_EQ(hovers.size(), 1u);
    EXPECT_DOUBLE_EQ(hovers.front(), panel->devicePixelRatioF());
    EXPECT_EQ(edits, 0);
}

TEST_F(Preview, NoScreenShowsNothingButKeepsTheCallback)
{
    // The list is emptied after the presenter was built, and show() must go by what it holds now.
    screens.list = {};
    presenter.show(solid(10, 10, 0xFF000000u), 1.0, [this] { ++edits; });
    EXPECT_EQ(presenter.panel(), nullptr);
    ASSERT_TRUE(bool(presenter.onEdit()));
    EXPECT_EQ(queue.pending(), 0u) << "no timer";
}

// The right button opens the thumbnail's menu, not the editor; its "Pin"
// hands the capture on at its scale and takes the thumbnail away.
TEST_F(Preview, ItsMenuPinsTheCapture)
{
    std::vector<ScaledImage> pinned;
    presenter.setPinHandler([&pinned](const ScaledImage& image) { pinned.push_back(image); });
    const Image capture = solid(300, 200, 0xFF3366CCu);
    presenter.show(capture, 2.0, [this] { ++edits; });
    PreviewThumbView* panel = presenter.panel();
    ASSERT_NE(panel, nullptr);
    QTest::mousePress(panel, Qt::RightButton, {}, QPoint(10, 10));
    // A press sent directly to a widget brings no context menu event with it, so the test sends
    // one itself. The menu has to open without blocking, since it is looked up after sendEvent()
    // returns.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(10, 10), panel->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(panel, &menuEvent);
    EXPECT_EQ(edits, 0);
    QAction* pin = nullptr;
    for (QMenu* menu : panel->findChildren<QMenu*>())
        for (QAction* action : menu->actions())
            if (action->text() == QStringLiteral("Pin"))
                pin = action;
    ASSERT_NE(pin, nullptr);
    pin->trigger();
    ASSERT_EQ(pinned.size(), 1u);
    // Compares the addresses of the pixels and not their values: the pin handler must get the same
    // buffer, not a copy of it.
    EXPECT_EQ(pinned[0].image.toQImage().constBits(), capture.toQImage().constBits()) << "the capture itself";
    EXPECT_EQ(pinned[0].scale, 2.0);
    EXPECT_EQ(presenter.panel(), nullptr);
    flushDeletes();
}
