/*
 * Renders the window picker's overlay into images at scale 2 and compares the colours at chosen
 * points with values worked out by hand. The fixture builds a view over a flat grey snapshot, so a
 * wrong colour points at the wash, the highlight or the caption and not at the picture below. A
 * test hands a window to `setHighlighted`, renders again and samples; passing `nullopt` takes the
 * highlight away. The last test paints twice into one surface that it keeps, because there the
 * earlier contents matter.
 */
#include "OverlayPixels.h"

#include "capture/picker/WindowPickerController.h"
#include "capture/picker/WindowPickerView.h"

#include "support/FakeScreens.h"
#include "support/FakeWorkspace.h"
#include "support/VirtualMainQueue.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

using namespace quorvel;
using test::at;
using test::grey;
using test::near;

namespace {

constexpr int kBackdrop = 128;
// 128 × 0.85 = 108.8, which rounds to 109.
constexpr int kWashed = 109; // black at 0.15 over 128
const QColor kAccent(0, 120, 215);

// One 400 × 300-point screen at scale 2; a window of 200 × 150 points at (50, 50).
class PickerView : public ::testing::Test {
protected:
    static test::FakeScreens oneScreen()
    {
        test::FakeScreens s;
        s.list.screens = {test::FakeScreens::make(0, 0, 400, 300, 2.0, 1)};
        return s;
    }
    PickerView()
    {
        QPalette palette = view.palette();
        palette.setColor(QPalette::Highlight, kAccent);
        view.setPalette(palette);
    }
    WindowInfo window(std::string title) const
    {
        return WindowInfo{5, {50, 50, 200, 150}, 0, true, std::move(title), 10, "Editor"};
    }

    // The order of these members matters. C++ initialises them from top to bottom and destroys
    // them in reverse, so the screens, workspace and queue exist before the picker that is given
    // them, and the view goes before the picker it points to.
    test::FakeScreens screens = oneScreen();
    test::FakeWorkspace workspace;
    test::VirtualMainQueue queue;
    WindowPickerController picker{screens, workspace, queue, {}, 0, {}};
    WindowPickerView view{&picker, screens.list.screens[0], 300, test::greySnapshot(400, 300, 2.0, kBackdrop)};
};

// Blends `top` over a grey level, channel by channel. The accent at 0.3 over 109 gives red 0 +
// 76.3 → 76, green 36 + 76.3 → 112 and blue 64.5 + 76.3 → 141.
QColor over(const QColor& top, double alpha, int below)
{
    auto mix = [&](int c) { return int(std::lround(c * alpha + below * (1 - alpha))); };
    return QColor(mix(top.red()), mix(top.green()), mix(top.blue()));
}

TEST_F(PickerView, HighlightsTheWindowInTheAccentColourOverALightWash)
{
    QImage image = test::renderView(view, 2.0);
    EXPECT_TRUE(near(at(image, 100, 100), grey(kWashed))) << "nothing highlighted yet";

    EXPECT_TRUE(view.setHighlighted(window("Notes")));
    // This is a newly built `WindowInfo` with equal contents, so the view has to compare values
    // and not objects.
    EXPECT_FALSE(view.setHighlighted(window("Notes"))) << "the same window: no redraw";
    image = test::renderView(view, 2.0);
    EXPECT_TRUE(near(at(image, 20, 20), grey(kWashed))) << "outside the window: the wash only";
    EXPECT_TRUE(near(at(image, 70, 70), over(kAccent, 0.3, kWashed))) << "inside: the accent at 0.3";
    EXPECT_TRUE(near(at(image, 50, 125), kAccent)) << "the left edge: the stroke";
    // The window's right edge is at 250 and a 3-point stroke centred on it ends at 251.5. So 251
    // is still accent, while 252 on the next line is wash again.
    EXPECT_TRUE(near(at(image, 251, 125), kAccent)) << "the stroke is 3 points wide";
    EXPECT_TRUE(near(at(image, 252, 125), grey(kWashed)));
    // A square corner of the stroke would begin at 48.5 and cover this point.
    EXPECT_TRUE(near(at(image, 49, 49), grey(kWashed))) << "the corner is rounded";

    view.setHighlighted(std::nullopt);
    image = test::renderView(view, 2.0);
    EXPECT_TRUE(near(at(image, 70, 70), grey(kWashed)));
}

// Columns of the caption's row that hold white text.
std::pair<double, double> whiteSpan(const QImage& image, double y)
{
    // Both stay at -1 when the row holds no white, so a negative `first` tells the caller that the
    // row is empty.
    double first = -1, last = -1;
    // Half a point is one pixel at scale 2, so no column is skipped.
    for (double x = 0; x < 400; x += 0.5) {
        const QColor c = at(image, x, y);
        if (c.red() > 200 && c.green() > 200 && c.blue() > 200) {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    return {first, last};
}

TEST_F(PickerView, TheCaptionIsCentredAndCutToTheHighlight)
{
    const QFontMetricsF metrics(WindowPickerView::captionFont());
    const QRectF h(50, 50, 200, 150);
    for (const bool longTitle : {false, true}) {
        SCOPED_TRACE(longTitle ? "long" : "short");
        const WindowInfo w = window(longTitle ? std::string(60, 'W') : "Notes");
        const QString text = WindowPickerView::captionText(w);
        const QSizeF size(metrics.horizontalAdvance(text), metrics.height());
        const WindowPickerView::Caption caption = WindowPickerView::captionLayout(h, size);
        EXPECT_DOUBLE_EQ(caption.bubble.center().x(), h.center().x());
        // The long title is cut to 200 − 24 = 176 points, and the bubble is 16 wider than its
        // text: 192. The short title keeps its measured width.
        EXPECT_DOUBLE_EQ(caption.bubble.width(), longTitle ? 200 - 24 + 16 : size.width() + 16);
        EXPECT_DOUBLE_EQ(caption.bubble.height(), size.height() + 8);

        view.setHighlighted(w);
        const QImage image = test::renderView(view, 2.0);
        EXPECT_LT(at(image, caption.bubble.left() + 4, caption.bubble.center().y()).red(), 60) << "the dark bubble";
        EXPECT_FALSE(near(at(image, caption.bubble.left() - 2, caption.bubble.center().y()), Qt::black, 40));
        // The start values lie outside any real column, so the first white pixel replaces both,
        // and a negative `hi` afterwards means that no text was found.
        double lo = 1e9, hi = -1;
        for (double y = caption.bubble.top(); y < caption.bubble.bottom(); y += 0.5) {
            const auto [first, last] = whiteSpan(image, y);
            if (first >= 0) {
                lo = std::min(lo, first);
                hi = std::max(hi, last);
            }
        }
        ASSERT_GE(hi, 0) << "some text is drawn";
        // A title that wrapped instead of being cut would leave white pixels below the bubble.
        for (double y = caption.bubble.bottom(); y < caption.bubble.bottom() + 40; y += 0.5)
            EXPECT_LT(whiteSpan(image, y).first, 0) << "a second line is drawn at " << y;
        EXPECT_GE(lo, caption.text.left() - 0.5);
        EXPECT_LE(hi, caption.text.right() + 0.5) << "no text beyond the cut";
        view.setHighlighted(std::nullopt);
    }
}

TEST_F(PickerView, AWindowOnAnotherScreenIsNotDrawnHere)
{
    WindowInfo w = window("Notes");
    // x = 500 lies beyond this screen's 400 points, while y is unchanged. The row sampled at 125
    // would therefore cross the window if its x were ignored.
    w.frame = {500, 50, 200, 150};
    view.setHighlighted(w);
    const QImage image = test::renderView(view, 2.0);
    for (double x = 0; x < 400; x += 37)
        EXPECT_TRUE(near(at(image, x, 125), grey(kWashed))) << x;
}

// The washed backdrop painted ahead into the window's surface is what the
// view paints; afterwards a paint into that surface draws only what changed.
TEST_F(PickerView, PrefillsTheWashedBackdropAndThenPaintsOnlyTheHighlight)
{
    QImage surface(800, 600, QImage::Format_RGB32);
    surface.setDevicePixelRatio(2.0);
    // Magenta occurs nowhere in the expected picture, so any pixel that the fill misses breaks the
    // comparison below.
    surface.fill(Qt::magenta);
    const auto fill = view.prefill(surface);
    ASSERT_TRUE(fill);
    fill();
    // `QImage` equality also compares the pixel format, so the RGB32 surface is converted first.
    EXPECT_EQ(surface.convertToFormat(QImage::Format_ARGB32_Premultiplied), test::renderView(view, 2.0));

    // The near-black pixel differs from the wash of 109, so painting the backdrop a second time
    // would wipe it out and show.
    const QRgb poison = qRgb(1, 2, 3);
    surface.setPixel(20, 20, poison); // (10, 10) in points, far from the window
    view.setHighlighted(window("Notes"));
    view.render(&surface);
    EXPECT_TRUE(near(at(surface, 70, 70), over(kAccent, 0.3, kWashed))) << "the highlight is painted";
    EXPECT_EQ(surface.pixel(20, 20), poison) << "what the surface held was left alone";

    view.setHighlighted(std::nullopt);
    view.render(&surface);
    EXPECT_TRUE(near(at(surface, 70, 70), grey(kWashed))) << "and so is its removal";
}

} // namespace
