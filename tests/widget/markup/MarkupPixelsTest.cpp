/*
 * Draws marks on a white 400 × 300 image shown at half size by replaying press, drag and release
 * in view points, then reads the pixels back from a grab of the widget and from the image the
 * canvas flattens. A colour threshold turns both into marked areas that are compared at a factor
 * of two, while the later tests probe chosen pixels for stroke width, opacity and text position.
 * The last suite paints the canvas without marks onto a green image to see which pixels the
 * capture and its margins cover.
 */
#include "markup/MarkupCanvasView.h"

#include <QLineEdit>
#include <QPixmap>

#include <gtest/gtest.h>

#include <cmath>

using namespace quorvel;

namespace {

// A 2× capture of 400 × 300 pixels shown at its natural 200 × 150 points:
// what is drawn on screen must land on the same image pixels when flattened.
class MarkPixels : public ::testing::Test {
protected:
    MarkPixels() : canvas(white())
    {
        canvas.resize(200, 150);
    }
    static Image white()
    {
        QImage q(400, 300, QImage::Format_ARGB32_Premultiplied);
        q.fill(Qt::white);
        return Image::fromQImage(q);
    }
    // Needs at least one point, since the first is the press and the rest are drags. It leaves the
    // select tool current, so a second mark has to come through here again or set its own tool.
    void draw(MarkupTool tool, const std::vector<QPointF>& viewPoints)
    {
        canvas.currentTool = tool;
        canvas.press(viewPoints.front());
        for (std::size_t i = 1; i < viewPoints.size(); ++i)
            canvas.drag(viewPoints[i]);
        canvas.release();
        deselect();
    }
    // Presses the last view pixel, image (398, 298), with the select tool so that nothing is
    // selected when the screen is read. Marks have to keep clear of that corner, or the press
    // would land on them.
    void deselect()
    {
        canvas.currentTool = MarkupTool::select;
        canvas.press({199, 149});
        canvas.release();
    }
    // One grabbed pixel stands for one view point, which holds at a device pixel ratio of 1.
    QImage screen() { return canvas.grab().toImage().convertToFormat(QImage::Format_ARGB32); }
    QImage flattened()
    {
        const auto out = canvas.render();
        // A failed render becomes a null image, which has size 0 × 0 and an empty marked box, so
        // the size and emptiness assertions catch it.
        return out ? out->toQImage().convertToFormat(QImage::Format_ARGB32) : QImage();
    }
    // Takes the channel furthest from white and ignores alpha. Yellow at 35 % lowers blue by about
    // 89 and counts, while an edge pixel one tenth covered by black falls by about 25 and does
    // not.
    static bool marked(const QImage& img, int x, int y)
    {
        const QColor c = img.pixelColor(x, y);
        return std::max({255 - c.red(), 255 - c.green(), 255 - c.blue()}) > 40;
    }
    static QRect markedBox(const QImage& img)
    {
        // Uniting with a null rectangle yields the other one, so the box starts at the first
        // marked pixel and stays empty when there is none.
        QRect box;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (marked(img, x, y))
                    box |= QRect(x, y, 1, 1);
        return box;
    }

    MarkupCanvasView canvas;
};

struct KindRow {
    const char* name;
    MarkupTool tool;
    std::vector<QPointF> viewPoints;
};

class MarkPixelsByKind : public MarkPixels, public ::testing::WithParamInterface<KindRow> {};

TEST_P(MarkPixelsByKind, ScreenAndFlattenedImageAgree)
{
    const KindRow& row = GetParam();
    draw(row.tool, row.viewPoints);
    const QImage onScreen = screen(), flat = flattened();
    ASSERT_EQ(flat.size(), QSize(400, 300));
    const QRect viewBox = markedBox(onScreen), imageBox = markedBox(flat);
    ASSERT_FALSE(viewBox.isEmpty());
    // View column x covers image columns 2x and 2x + 1. A box from 20 with width 81 becomes 40
    // with width 162, so its inclusive right edge is 201.
    const QRect expected(viewBox.x() * 2, viewBox.y() * 2, viewBox.width() * 2, viewBox.height() * 2);
    // Three image pixels are one and a half view pixels, room for the two scales to smooth their
    // edges differently.
    EXPECT_NEAR(imageBox.left(), expected.left(), 3) << row.name;
    EXPECT_NEAR(imageBox.top(), expected.top(), 3) << row.name;
    EXPECT_NEAR(imageBox.right(), expected.right(), 3) << row.name;
    EXPECT_NEAR(imageBox.bottom(), expected.bottom(), 3) << row.name;
    // Pixel for pixel: where the screen shows the mark, so does the file.
    int shown = 0, agreeing = 0;
    for (int y = 0; y < onScreen.height(); ++y)
        for (int x = 0; x < onScreen.width(); ++x)
            if (marked(onScreen, x, y)) {
                ++shown;
                // Looks at two diagonal pixels of the 2 × 2 block, and either is enough, so a
                // block the edge cuts through still agrees. The sum grows by at most one per view
                // pixel.
                agreeing += marked(flat, 2 * x, 2 * y) || marked(flat, 2 * x + 1, 2 * y + 1);
            }
    // Runs one way, from screen to file; a stray mark in the file that the screen lacks is caught
    // by the box comparison above when it lies outside the box.
    EXPECT_GE(agreeing, shown * 9 / 10) << row.name << ": " << agreeing << " of " << shown;
}

INSTANTIATE_TEST_SUITE_P(Kinds, MarkPixelsByKind,
                         ::testing::Values(KindRow{"arrow", MarkupTool::arrow, {{20, 30}, {120, 80}}},
                                           KindRow{"rectangle", MarkupTool::rectangle, {{20, 20}, {100, 90}}},
                                           KindRow{"oval", MarkupTool::oval, {{30, 20}, {150, 100}}},
                                           KindRow{"line", MarkupTool::line, {{10, 100}, {150, 20}}},
                                           KindRow{"freehand", MarkupTool::pen, {{20, 20}, {60, 70}, {120, 30}}},
                                           KindRow{"highlight", MarkupTool::highlighter, {{20, 60}, {160, 60}}}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(MarkPixels, ARectangleIsAnOutlineInTheStrokeColour)
{
    draw(MarkupTool::rectangle, {{20, 20}, {100, 90}}); // image (40, 40)–(200, 180), 8 pixels wide
    const QImage flat = flattened();
    // The 8 pixel stroke is centred on the edge and spans 36 to 44, so row 40 is full colour
    // without smoothing, and row 30 below is clear of it by 6.
    EXPECT_EQ(flat.pixelColor(120, 40), canvas.currentColor);
    EXPECT_EQ(flat.pixelColor(40, 110), canvas.currentColor);
    EXPECT_EQ(flat.pixelColor(120, 110), QColor(Qt::white)); // nothing is filled
    EXPECT_EQ(flat.pixelColor(120, 30), QColor(Qt::white));
    EXPECT_EQ(screen().pixelColor(60, 20), canvas.currentColor);
}

TEST_F(MarkPixels, AnArrowHeadIsTwoWingsAtTheTip)
{
    draw(MarkupTool::arrow, {{20, 50}, {120, 50}}); // tip at image (240, 100); head 28 pixels long
    const QImage flat = flattened();
    const double wing = M_PI / 7;
    for (const double sign : {1.0, -1.0}) {
        // Halfway along a wing of 28, at about 25.7°: 14 · cos is 12.6 and 14 · sin is 6.1, giving
        // x 227 and y 106 or 93. The shaft covers 96 to 104, so these pixels can be marked by the
        // wings alone.
        const QPointF mid(240 - 14 * std::cos(wing), 100 + sign * 14 * std::sin(wing));
        EXPECT_TRUE(marked(flat, int(mid.x()), int(mid.y()))) << sign;
    }
    // At x 226 the wing's centre is near y 106.7 and its outer edge near 111, so 116 lies beyond
    // the stroke.
    EXPECT_FALSE(marked(flat, 240 - 14, 100 + 16)); // open wings, not a filled triangle beyond the stroke
}

TEST_F(MarkPixels, AHighlightIsTranslucentWideAndNotDarkerWhereItCrossesItself)
{
    canvas.currentColor = QColor(255, 204, 0);
    draw(MarkupTool::highlighter, {{20, 20}, {100, 100}, {100, 20}, {20, 100}}); // crosses at view (60, 60)
    const QImage flat = flattened();
    // Image (80, 80) lies on the first diagonal, some 56 pixels from the other, so it is covered
    // once; (120, 120) is covered by both.
    const QColor single = flat.pixelColor(80, 80), crossing = flat.pixelColor(120, 120);
    // Yellow at 35 % over white.
    EXPECT_NEAR(single.red(), 255, 2);
    EXPECT_NEAR(single.green(), 255 - 0.35 * 51, 3);
    EXPECT_NEAR(single.blue(), 255 - 0.35 * 255, 3);
    // Painting the overlap twice would take blue from about 166 down to about 108.
    EXPECT_NEAR(crossing.blue(), single.blue(), 2);
    // 4 view points at half size: 8 image pixels, so the stroke is 3 × 8 = 24 wide.
    draw(MarkupTool::highlighter, {{110, 130}, {190, 130}});
    const QImage second = flattened();
    int across = 0;
    // The stroke is centred on row 260, and these rows at column 300 are out of reach of the first
    // mark, so the count is the width of the second alone.
    for (int y = 230; y < 290; ++y)
        across += marked(second, 300, y);
    EXPECT_NEAR(across, 24, 2);
}

TEST_F(MarkPixels, AHighlightEndingOnARepeatedPointIsEvenToItsEnd)
{
    canvas.currentColor = QColor(255, 204, 0);
    // The release often repeats the last position: a segment of length zero.
    draw(MarkupTool::highlighter, {{20, 60}, {100, 60}, {150, 60}, {150, 60}});
    const QImage flat = flattened();
    // Column 298 is just short of the end at 300, where a cap painted over the stroke a second
    // time would lower blue; column 100 is plain stroke.
    EXPECT_NEAR(flat.pixelColor(298, 120).blue(), flat.pixelColor(100, 120).blue(), 2);
}

TEST_F(MarkPixels, TextHangsFromThePressedPoint)
{
    canvas.currentColor = QColor(0, 0, 0);
    canvas.currentTool = MarkupTool::text;
    canvas.press({20, 40}); // image (40, 80), 40 pixels high glyphs
    // The field is filled between the press that places the text and the commit that turns it into
    // a mark.
    canvas.textField()->setText(QStringLiteral("Hello"));
    canvas.commitText();
    deselect();
    const QRect box = markedBox(flattened());
    ASSERT_FALSE(box.isEmpty());
    EXPECT_GE(box.top(), 80);
    EXPECT_LE(box.bottom(), 80 + 48);
    EXPECT_GE(box.left(), 40);
    // Text flattened at the view's 20 pixel size instead of 40 would be lower than this.
    EXPECT_GE(box.height(), 20);
    const QRect shown = markedBox(screen());
    EXPECT_NEAR(shown.top() * 2, box.top(), 4);
    EXPECT_NEAR(shown.left() * 2, box.left(), 4);
}

TEST_F(MarkPixels, FlatteningLeavesTheCapturesOwnPixelsAlone)
{
    const Image before = canvas.baseImage();
    // The deep copy has pixels of its own; an image sharing memory with the capture would change
    // along with it and still compare equal.
    const QImage copy = before.toQImage().copy();
    draw(MarkupTool::rectangle, {{20, 20}, {100, 90}});
    ASSERT_TRUE(canvas.render());
    EXPECT_EQ(canvas.baseImage().toQImage(), copy);
}

// A capture shown smaller than its canvas leaves margins: they are the
// window's colour, and nothing but the capture shows where it lies, down to
// its half-covered edge pixels. A see-through capture shows that colour under it.
struct FillRow {
    const char* name;
    QColor capture;
    bool markedOpaque;
    // A width of 301 leaves margins of 50.5, so the capture starts in the middle of a pixel; 300
    // gives whole margins of 50.
    int canvasWidth;
};

class CanvasFill : public ::testing::TestWithParam<FillRow> {};

TEST_P(CanvasFill, WhatTheCaptureLeavesShowsTheWindowColour)
{
    const FillRow& row = GetParam();
    QImage q(400, 300, QImage::Format_ARGB32_Premultiplied);
    q.fill(row.capture);
    Image image = Image::fromQImage(q);
    if (row.markedOpaque)
        image.markOpaque();
    MarkupCanvasView canvas(image);
    canvas.resize(row.canvasWidth, 150); // the capture fitted at 200 × 150, centred
    // Over a colour of its own rather than the window's background, so that
    // a pixel the paint leaves out shows.
    QImage shown(canvas.size(), QImage::Format_ARGB32);
    shown.fill(Qt::green);
    // The cast reaches QWidget's render, which the canvas's own render() hides. Empty flags keep
    // Qt from filling the window background first, so that a gap in the canvas's painting stays
    // green.
    static_cast<QWidget&>(canvas).render(&shown, QPoint(), QRegion(), QWidget::RenderFlags());
    const QColor window = canvas.palette().color(QPalette::Active, QPalette::Window);
    // Holds for alpha 255 and 0, the values in the rows; a partly transparent capture would need a
    // mix here.
    const QColor expectedUnder = row.capture.alpha() == 255 ? row.capture : window;
    const double left = (row.canvasWidth - 200) / 2.0;
    for (int y : {0, 75, 149}) {
        EXPECT_EQ(shown.pixelColor(2, y), window) << row.name << " y " << y;
        EXPECT_EQ(shown.pixelColor(row.canvasWidth - 3, y), window) << row.name << " y " << y;
        EXPECT_EQ(shown.pixelColor(int(left) + 100, y), expectedUnder) << row.name << " y " << y;
        // The edge column, partly covered where the capture starts between
        // pixels: a mix of the two colours, never what lay there before.
        const QColor edge = shown.pixelColor(int(left), y), under = expectedUnder;
        EXPECT_EQ(edge.alpha(), 255) << row.name;
        // The distances to two ends add up to the distance between them just when the value lies
        // between; 2 allows for rounding. With a window of 240 and red at 255, a red channel of
        // 247 gives 7 + 8 = 15 and passes, while 127, half of it left from the green, gives 113 +
        // 128 and fails.
        EXPECT_TRUE(std::abs(edge.red() - window.red()) + std::abs(edge.red() - under.red()) <=
                        std::abs(window.red() - under.red()) + 2 &&
                    std::abs(edge.green() - window.green()) + std::abs(edge.green() - under.green()) <=
                        std::abs(window.green() - under.green()) + 2)
            << row.name << " edge " << edge.name().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Captures, CanvasFill,
                         ::testing::Values(FillRow{"opaque", QColor(Qt::red), true, 300},
                                           FillRow{"opaqueBetweenPixels", QColor(Qt::red), true, 301},
                                           FillRow{"notKnownOpaque", QColor(Qt::red), false, 301},
                                           FillRow{"seeThrough", QColor(0, 0, 0, 0), false, 300}),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
