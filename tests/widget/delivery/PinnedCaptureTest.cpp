// A pinned capture: sharp at every zoom on a 2× screen, scaled about the
// pointer within its limits, moved by a drag, closed by Escape or a double click.
#include "delivery/PinnedCapture.h"

#include "codec/Png.h"
#include "support/FakePlatform.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// A checkerboard of single pixels, red and blue, with one green pixel at
// (5, 3): any smoothing mixes them, any shift moves the green one.
Image checkerboard(int width, int height)
{
    // Odd x + y gives red, even gives blue. (5, 3) sums to 8 and would be blue, so the green pixel
    // replaces a blue one between red neighbours.
    QImage pixels(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.setPixel(x, y, (x + y) % 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    pixels.setPixel(5, 3, qRgb(0, 255, 0));
    return Image::fromQImage(pixels);
}

QImage render(QWidget& widget, double ratio)
{
    // The image is sized in device pixels: a widget of 22 × 17 points at ratio 2 needs 44 × 34.
    // The magenta fill makes any part left unpainted stand out.
    QImage out((QSizeF(widget.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(ratio);
    out.fill(Qt::magenta);
    widget.render(&out);
    return out;
}

void wheel(QWidget& widget, QPointF at, int notches)
{
    // Qt counts a wheel's angle in eighths of a degree, and 120 is one notch of a common mouse.
    // Negative `notches` turn the wheel the other way.
    QWheelEvent event(at, widget.mapToGlobal(at), QPoint(), QPoint(0, notches * 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &event);
}

class Pin : public ::testing::Test {
protected:
    // Runs after `TearDown` but before the members are destroyed, so widgets waiting on
    // `deleteLater` still go while the platform `p` exists.
    ~Pin() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    PinnedCapture* open(const Image& image, double scale)
    {
        PinnedCapture* pin = PinnedCapture::open(p.platform, ScaledImage{image, scale, nullptr});
        pins.emplace_back(pin);
        return pin;
    }
    // A pin that has closed and deleted itself has already cleared its `QPointer`, and deleting
    // null does nothing. Only pins that are still open are deleted here.
    void TearDown() override
    {
        for (const QPointer<PinnedCapture>& pin : pins)
            delete pin.data();
    }
    test::FakePlatform p; // a 2× screen of 1440 × 900 points
    std::vector<QPointer<PinnedCapture>> pins;
};

struct ZoomCase {
    int notches;
    int devicePixelsPerPixel; // at a device pixel ratio of 2, for a 2× capture
};

class PinZoom : public Pin, public ::testing::WithParamInterface<ZoomCase> {};

TEST_P(PinZoom, EveryPixelStaysASharpSquare)
{
    PinnedCapture* pin = open(checkerboard(40, 30), 2.0);
    // 40 × 30 pixels at scale 2 are 20 × 15 points, and the border adds 1 point on each side.
    ASSERT_EQ(pin->size(), QSize(20 + 2, 15 + 2)) << "its size in points, with the border";
    wheel(*pin, QPointF(pin->width() / 2.0, pin->height() / 2.0), GetParam().notches);
    const int k = GetParam().devicePixelsPerPixel;
    ASSERT_EQ(pin->size(), QSize(20 * k + 2, 15 * k + 2));

    // Rendering at ratio 2 turns the 1-point border into 2 pixels, which is why the picture starts
    // at (2, 2) in the loop below.
    const QImage out = render(*pin, 2.0);
    const QImage source = checkerboard(40, 30).toQImage();
    // Mismatches are counted so that a blurred picture gives one failure and not up to 160 × 120 =
    // 19,200 of them.
    int wrong = 0;
    // Integer division maps each block of k × k output pixels to one source pixel: with k = 4,
    // output columns 20 to 23 all come from source column 5.
    for (int y = 0; y < 30 * k; ++y)
        for (int x = 0; x < 40 * k; ++x)
            if (out.pixel(2 + x, 2 + y) != source.pixel(x / k, y / k))
                ++wrong;
    EXPECT_EQ(wrong, 0);
}

// A 2× capture at ratio 2 starts with one device pixel for each of its own. Each
// `kStepsPerDoubling` notches double that, giving 1, 2 and 4.
INSTANTIATE_TEST_SUITE_P(Steps, PinZoom,
                         ::testing::Values(ZoomCase{0, 1}, ZoomCase{PinnedCapture::kStepsPerDoubling, 2},
                                           ZoomCase{2 * PinnedCapture::kStepsPerDoubling, 4}));

TEST_F(Pin, TheWheelScalesAboutThePointerWithinItsLimits)
{
    PinnedCapture* pin = open(checkerboard(400, 300), 2.0); // 200 × 150 points
    const QPoint before = pin->geometry().topLeft();
    // The 1-point border shifts the picture, so widget point (51, 41) is picture point (50, 40).
    const QPointF pointer(51, 41); // picture point (50, 40)
    const QPointF onScreen = QPointF(before) + pointer;
    wheel(*pin, pointer, PinnedCapture::kStepsPerDoubling);
    EXPECT_DOUBLE_EQ(pin->zoom(), 2.0);
    // At zoom 2 that picture point lies at (101, 81) inside the widget, so the top left corner has
    // to move by (-50, -40) to keep it in place on the screen.
    EXPECT_EQ(QPointF(pin->geometry().topLeft()) + QPointF(1, 1) + QPointF(50, 40) * 2.0, onScreen)
        << "the point under the pointer stays under it";
    // The pin has moved, so the same place on the screen is now another point of the widget and
    // must be worked out again.
    wheel(*pin, onScreen - QPointF(pin->geometry().topLeft()), -PinnedCapture::kStepsPerDoubling);
    EXPECT_EQ(pin->geometry().topLeft(), before) << "and back exactly";

    // Far more notches than the range holds, first up and then down, so that both limits are
    // reached.
    wheel(*pin, pointer, 100);
    EXPECT_DOUBLE_EQ(pin->zoom(), PinnedCapture::kMaxZoom);
    wheel(*pin, pointer, -200);
    EXPECT_GE(std::min(pin->width(), pin->height()) - 2, PinnedCapture::kMinSide) << "never too small to grab";
    EXPECT_LT(pin->zoom(), 1.0);

    // A touchpad's small steps add up to one notch.
    const int step = pin->zoomStep();
    // 3 × 40 = 120, one whole notch. The pin stands at its lower limit here, so there is room for
    // a step up.
    for (int i = 0; i < 3; ++i) {
        QWheelEvent event(pointer, pin->mapToGlobal(pointer), QPoint(), QPoint(0, 40), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(pin, &event);
    }
    EXPECT_EQ(pin->zoomStep(), step + 1);
}

TEST_F(Pin, ALargerCaptureThanTheScreenComesFittedAndCentred)
{
    PinnedCapture* pin = open(checkerboard(4000, 400), 1.0); // 4000 points on a 1440-point screen
    EXPECT_LE(pin->width(), 1440);
    EXPECT_LT(pin->zoomStep(), 0);
    const QRect screen = p.screens.toWindowGeometry(p.screens.list.screens.front().visibleFrame);
    // `QRect::center` rounds to whole points, so the two centres may differ by one.
    EXPECT_LE(std::abs(pin->geometry().center().x() - screen.center().x()), 1);
}

TEST_F(Pin, ADragMovesIt)
{
    PinnedCapture* pin = open(checkerboard(200, 100), 1.0);
    const QPoint start = pin->geometry().topLeft();
    QTest::mousePress(pin, Qt::LeftButton, {}, QPoint(10, 10));
    // The event is built by hand so that it reports the left button as held during the move. From
    // (10, 10) to (60, 40) the drag covers (50, 30).
    QMouseEvent move(QEvent::MouseMove, QPointF(60, 40), pin->mapToGlobal(QPointF(60, 40)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pin, &move);
    QTest::mouseRelease(pin, Qt::LeftButton, {}, QPoint(60, 40));
    // The release names the same widget point after the pin has moved, which is further along on
    // the screen. The pin must not move again for it.
    EXPECT_EQ(pin->geometry().topLeft(), start + QPoint(50, 30));
    EXPECT_EQ(pin->size(), QSize(202, 102)) << "moved, not resized";
}

enum class Closing { escape, doubleClick, menu };

class PinClosing : public Pin, public ::testing::WithParamInterface<Closing> {};

TEST_P(PinClosing, ClosesAndGoes)
{
    QPointer<PinnedCapture> pin = open(checkerboard(100, 100), 1.0);
    ASSERT_TRUE(pin->isVisible());
    switch (GetParam()) {
    case Closing::escape:
        QTest::keyClick(pin.data(), Qt::Key_Escape);
        break;
    case Closing::doubleClick:
        QTest::mouseDClick(pin.data(), Qt::LeftButton, {}, QPoint(20, 20));
        break;
    case Closing::menu:
        for (QAction* action : pin->makeMenu()->actions())
            if (action->text() == QStringLiteral("Close"))
                action->trigger();
        break;
    }
    // No event loop runs here, so the deferred deletion has to be carried out by hand before the
    // `QPointer` can turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(pin.isNull());
}

INSTANTIATE_TEST_SUITE_P(Ways, PinClosing, ::testing::Values(Closing::escape, Closing::doubleClick, Closing::menu));

TEST_F(Pin, CopyPutsItsPngOnTheClipboardAndSaveWritesIt)
{
    PinnedCapture* pin = open(checkerboard(60, 40), 2.0);
    pin->copyToClipboard();
    p.mainQueue.drain(); // encoded off the main thread
    ASSERT_EQ(p.pasteboard.items.size(), 1u);
    const QByteArray png = p.pasteboard.items[0].representations.at(0).second;
    const auto decoded = Png::decode(png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->image.width(), 60);
    // The PNG carries the scale with it, so 60 pixels still read as 30 points after a paste.
    EXPECT_DOUBLE_EQ(decoded->scale, 2.0);

    QTemporaryDir dir;
    p.panels.saveAnswer = dir.filePath(QStringLiteral("pinned.png"));
    pin->saveCopy();
    p.mainQueue.drain();
    QFile saved(*p.panels.saveAnswer);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The saved file must equal the clipboard's PNG byte for byte, scale included.
    EXPECT_EQ(saved.readAll(), png);

    // The folder does not exist, so the write fails and the user must be told by an alert.
    p.panels.saveAnswer = dir.filePath(QStringLiteral("no such folder/pinned.png"));
    pin->saveCopy();
    p.mainQueue.drain();
    ASSERT_EQ(p.alerts.shown.size(), 1u);
    EXPECT_EQ(p.alerts.shown[0].messageText, QStringLiteral("Could Not Save the Screenshot"));
}

} // namespace
