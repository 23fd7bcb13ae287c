/*
 * Tests what the selection view draws and computes, mostly without a controller or a visible
 * window. Mouse handlers are called directly, the view is rendered into an image, and single
 * pixels are compared with greys worked out from the snapshot's level and the wash. The static
 * helpers for label places, hint places and key steps are checked on their own and, for the labels
 * and the hint, against the painted picture too. Positions are in the view's points with y down,
 * while images are in device pixels, twice as many each way at scale 2.
 */
#include "OverlayPixels.h"

#include "capture/overlay/RegionSelectionView.h"

#include "support/FakeScreens.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPaintEvent>

#include <gtest/gtest.h>

using namespace quorvel;
using test::at;
using test::grey;
using test::near;

namespace {

constexpr int kSnapshot = 128;
constexpr int kDimmed = 96; // black at 0.25 over 128

// A 400 × 300-point screen at scale 2, its snapshot one grey.
struct SelectionView {
    // The screen starts at x 1440 rather than 0, so a conversion to global space that forgot the
    // screen's origin would give a wrong result.
    explicit SelectionView(std::optional<QString> hint = std::nullopt)
        : view(nullptr, std::move(hint), test::FakeScreens::make(1440, 0, 400, 300, 2.0, 2),
               test::greySnapshot(400, 300, 2.0, kSnapshot))
    {
    }
    // Renders with the button still down: there is no mouse-up, so the selection is seen as it
    // looks during the drag. The halfway step makes sure the last position, not the first move,
    // decides the rectangle.
    QImage drag(QPointF from, QPointF to)
    {
        view.mouseDown(from);
        view.mouseDragged((from + to) / 2);
        view.mouseDragged(to);
        return test::renderView(view, 2.0);
    }
    RegionSelectionView view;
};

struct DragCase {
    QPointF from, to;
};

class SelectionDimming : public ::testing::TestWithParam<DragCase> {};

// The expected global rectangle has x = 1440 + 50 = 1490 and y = 300 − 120 = 180, the distance
// from the screen's bottom to the selection's lower edge.
TEST_P(SelectionDimming, TheSelectionIsAHoleWithTheOutlineJustOutside)
{
    SelectionView s;
    const QImage image = s.drag(GetParam().from, GetParam().to);
    // Selection (50, 40)–(150, 120), whichever way it was dragged.
    ASSERT_EQ(s.view.selection(), QRectF(50, 40, 100, 80));
    EXPECT_TRUE(near(at(image, 100, 80), grey(kSnapshot))) << "inside: full brightness";
    EXPECT_TRUE(near(at(image, 50, 40), grey(kSnapshot))) << "the first selected pixel is not outlined";
    // 149.75 × 2 is cut to pixel 299 and 119.75 × 2 to 239, the last ones inside; 300 and 240
    // already belong to the outline.
    EXPECT_TRUE(near(at(image, 149.75, 119.75), grey(kSnapshot))) << "nor the last";
    EXPECT_TRUE(near(at(image, 20, 20), grey(kDimmed))) << "outside: dimmed";
    for (QPointF outline : {QPointF(49.5, 80), QPointF(150.25, 80), QPointF(100, 39.5), QPointF(100, 120.25)})
        EXPECT_TRUE(near(at(image, outline.x(), outline.y()), Qt::white)) << outline.x() << "," << outline.y();
    // 48.75 lands on pixel 97. The left outline takes pixels 98 and 99, which is one point at
    // scale 2.
    EXPECT_TRUE(near(at(image, 48.75, 80), grey(kDimmed))) << "the outline is one point wide";

    // Global space: y up from the screen's bottom edge, x from its left.
    EXPECT_EQ(s.view.toGlobal(*s.view.selection()), (Rect{1490, 180, 100, 80}));
}

// Forward, backward and along the other diagonal: all three must give the same normalised
// rectangle.
INSTANTIATE_TEST_SUITE_P(Directions, SelectionDimming,
                         ::testing::Values(DragCase{{50, 40}, {150, 120}}, DragCase{{150, 120}, {50, 40}},
                                           DragCase{{50, 120}, {150, 40}}));

struct LabelCase {
    const char* name;
    QRectF selection;
    // The label's top-left for its measured size.
    std::function<QPointF(const QRectF& s, const QSizeF& label)> expected;
};

std::string labelName(const ::testing::TestParamInfo<LabelCase>& param) { return param.param.name; }

class SizeLabel : public ::testing::TestWithParam<LabelCase> {};

// Checks the label's place twice: sizeLabelRect() against the case's formula, then the painted
// image around that place, so the drawing cannot drift from the computation. The text is measured
// here with the view's own font, since its size differs between machines.
TEST_P(SizeLabel, SitsWhereThereIsRoom)
{
    const LabelCase& c = GetParam();
    SelectionView s;
    const QImage image = s.drag(c.selection.topLeft(), c.selection.bottomRight());
    const QString text = RegionSelectionView::sizeText(c.selection);
    const QFontMetricsF metrics(RegionSelectionView::labelFont());
    const QSizeF size(metrics.horizontalAdvance(text), metrics.height());
    const QPointF origin = c.expected(c.selection, size);
    ASSERT_EQ(RegionSelectionView::sizeLabelRect(c.selection, size, s.view.size()).topLeft(), origin);

    // The dark rounded background reaches 5 points left of the text, and no further.
    const double midY = origin.y() + size.height() / 2;
    const QColor pad = at(image, origin.x() - 3, midY);
    EXPECT_LT(pad.red(), 45) << "label background at " << origin.x() - 3 << "," << midY;
    const QColor beyond = at(image, origin.x() - 6, midY);
    // The limit of 90 admits both surroundings: 96 where the label lies on the dimmed part, 128
    // where it lies inside the selection.
    EXPECT_GT(beyond.red(), 90) << "nothing of the label left of its background";
}

// In the first case the text starts at 150 + 15 = 165. In the second, 290 + 15 = 305 would be
// below the 300-point screen, so the text moves inside and ends at 285. In the third, right
// alignment would start at 36 − 10 − width, off the screen for text wider than 26 points, so the
// text starts at the selection's left edge.
INSTANTIATE_TEST_SUITE_P(
    Placements, SizeLabel,
    ::testing::Values(
        LabelCase{"belowRightAligned", {100, 50, 200, 100},
                  [](const QRectF& s, const QSizeF& l) { return QPointF(s.right() - l.width() - 10, s.bottom() + 15); }},
        LabelCase{"insideNearTheBottomEdge", {100, 200, 200, 90},
                  [](const QRectF& s, const QSizeF& l) {
                      return QPointF(s.right() - l.width() - 10, s.bottom() - 5 - l.height());
                  }},
        LabelCase{"fromTheLeftEdgeWhenNarrow", {6, 50, 30, 60},
                  [](const QRectF& s, const QSizeF&) { return QPointF(s.left(), s.bottom() + 15); }}),
    labelName);

TEST(SizeLabelText, WholePointsWithTheMultiplicationSign)
{
    // Fractions are cut off, not rounded: 320.9 gives 320.
    EXPECT_EQ(RegionSelectionView::sizeText(QRectF(0, 0, 320.9, 240.5)), QStringLiteral("320 \u00D7 240"));
}

// The scrolling capture's overlay, with its hint and where the hint's text lies.
class HintBubble : public ::testing::Test {
protected:
    static QRectF hintText(const RegionSelectionView& view)
    {
        // Measured with the view's own hint font, so the samples taken around the text follow its
        // real width on each machine.
        const QFontMetricsF metrics(RegionSelectionView::hintFont());
        return RegionSelectionView::hintTextRect(QSizeF(metrics.horizontalAdvance(kHint), metrics.height()),
                                                 view.size());
    }
    inline static const QString kHint = QStringLiteral("Select the area to scroll");
    SelectionView s{kHint};
    // Has to stay below s, because members are initialised in order of declaration and this one
    // reads s.view.
    const QRectF text = hintText(s.view);
};

TEST_F(HintBubble, ShownUntilTheMouseGoesDown)
{
    EXPECT_EQ(text.top(), 64) << "64 points below the top edge";
    EXPECT_DOUBLE_EQ(text.center().x(), 200);
    const QPointF inBubble(text.left() - 6, text.center().y()); // in the capsule, left of the text

    QImage image = test::renderView(s.view, 2.0);
    // 0.72 black over 96 leaves about 27. Over the undimmed 128 it would leave about 36, so the
    // limit also shows that the wash lies under the capsule.
    EXPECT_LT(at(image, inBubble.x(), inBubble.y()).red(), 35) << "black at 0.72 over the dimmed snapshot";
    EXPECT_TRUE(near(at(image, text.left() - 14, text.center().y()), grey(kDimmed))) << "the capsule ends there";

    // The drag stays far from the hint, so the grey found there comes from the hint being gone and
    // not from the selection.
    image = s.drag({300, 200}, {350, 250});
    EXPECT_TRUE(near(at(image, inBubble.x(), inBubble.y()), grey(kDimmed))) << "gone once the drag began";
}

// At the press the window shows the hint gone, and only the hint and the
// new selection were painted again: at 4K a repaint of the whole frozen
// screen held the main thread some 8 ms.
TEST_F(HintBubble, ThePressRepaintsOnlyTheHintAndTheSelection)
{
    const QPointF inBubble(text.left() - 6, text.center().y());
    s.view.show();
    // Lets the first full paint happen before the filter is installed; otherwise it would be
    // recorded and the whole view would seem repainted.
    QCoreApplication::processEvents();
    struct Painted : QObject {
        QRegion region;
        // Joins the regions of all paint events, as the hint and the selection may come in
        // separate ones. Returning false lets the view go on and paint.
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                region += static_cast<QPaintEvent*>(e)->region();
            return false;
        }
    } painted;
    s.view.installEventFilter(&painted);
    s.view.mouseDown({300, 200});
    QCoreApplication::processEvents();
    EXPECT_TRUE(painted.region.contains(inBubble.toPoint())) << "the hint is painted away";
    EXPECT_FALSE(painted.region.contains(QPoint(20, 280))) << "far from both, nothing is painted";
    // The backing store is read directly because render() would paint the view afresh and hide a
    // missing repaint. The cast succeeds only where Qt paints widgets into a QImage.
    auto* surface = dynamic_cast<QImage*>(s.view.backingStore()->paintDevice());
    ASSERT_TRUE(surface);
    EXPECT_TRUE(near(at(*surface, inBubble.x(), inBubble.y()), grey(kDimmed))) << "the window shows it gone";
}

} // namespace

namespace {

// A snapshot whose every pixel differs from its neighbours, so that a strip
// drawn at the wrong place or scale shows.
QPixmap patternedSnapshot(int pointsWide, int pointsHigh, double scale)
{
    QImage image(int(pointsWide * scale), int(pointsHigh * scale), QImage::Format_RGB32);
    // Blue mixes both coordinates. The pattern repeats every 256 pixels in each direction, so
    // smaller shifts along an axis are the ones it reveals.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x & 0xff, y & 0xff, (x * 7 + y * 3) & 0xff));
    image.setDevicePixelRatio(scale);
    return QPixmap::fromImage(image);
}

// The parameter is the hint, or nothing for a view without one.
class Prefill : public ::testing::TestWithParam<std::optional<QString>> {};

TEST_P(Prefill, FillsTheSurfaceExactlyAsTheFirstPaintWould)
{
    RegionSelectionView view(nullptr, GetParam(), test::FakeScreens::make(0, 0, 400, 300, 2.0, 1),
                             patternedSnapshot(400, 300, 2.0));
    // 400 × 300 points at scale 2, in device pixels.
    QImage surface(800, 600, QImage::Format_RGB32);
    surface.fill(Qt::magenta);
    const auto fill = view.prefill(surface);
    ASSERT_TRUE(fill);
    fill();
    // Converted to the surface's format so that the pixel values can be compared exactly.
    const QImage painted = test::renderView(view, 2.0).convertToFormat(QImage::Format_RGB32);
    // Without this an empty region would pass, since the loop below would compare nothing.
    ASSERT_FALSE(view.unchanged().isEmpty());
    // unchanged() is in points. With no hint it must cover the whole view; with one, some part
    // must be left over.
    EXPECT_EQ((QRegion(0, 0, 400, 300) - view.unchanged()).isEmpty(), !GetParam().has_value())
        << "the hint is left to the first paint";
    int differing = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            if (view.unchanged().contains(QPoint(x / 2, y / 2)) && surface.pixel(x, y) != painted.pixel(x, y))
                ++differing;
    EXPECT_EQ(differing, 0);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutHint, Prefill,
                         ::testing::Values(std::nullopt, std::optional<QString>(QStringLiteral("Select the area"))));

TEST(PrefillRefuses, ASurfaceOfAnotherSize)
{
    RegionSelectionView view(nullptr, std::nullopt, test::FakeScreens::make(0, 0, 400, 300, 2.0, 1),
                             patternedSnapshot(400, 300, 2.0));
    QImage surface(400, 300, QImage::Format_RGB32); // points, not pixels
    surface.fill(Qt::magenta);
    // Refusal has to leave no trace: an empty function, no region claimed as done and no pixel
    // written, so the first paint still covers everything.
    EXPECT_FALSE(view.prefill(surface));
    EXPECT_TRUE(view.unchanged().isEmpty());
    EXPECT_EQ(surface.pixel(10, 10), QColor(Qt::magenta).rgb()) << "left untouched";
}

} // namespace

namespace {

// The arrow keys count in the monitor's pixels: half a point at scale 2.
struct NudgeCase {
    const char* name;
    double scale;
    // Both rectangles are in points, with y down.
    QRectF before;
    int key;
    Qt::KeyboardModifiers modifiers;
    QRectF after;
};

class SelectionNudge : public ::testing::TestWithParam<NudgeCase> {};

// Plain arrows move the selection; Alt keeps the top-left corner and moves the right or bottom
// edge instead. A step is one device pixel, or ten with Shift, which is 1 / scale or 10 / scale
// points.
TEST_P(SelectionNudge, MovesOrResizesByPixelsWithinTheScreen)
{
    const NudgeCase& c = GetParam();
    EXPECT_EQ(RegionSelectionView::nudged(c.before, c.key, c.modifiers, c.scale, QSizeF(400, 300)), c.after);
}

constexpr auto kShift = Qt::ShiftModifier;
constexpr auto kAlt = Qt::AltModifier;

// Steps are cut short at the limits: Shift+Left from x 5 stops at 0 instead of −5, and
// Alt+Shift+Right on 300 + 95 widens by 5, not 10, to reach 400. Shrinking stops at one device
// pixel, which is 1 point at scale 1 and 0.5 at scale 2. Ten pixels at scale 2 are 5 points, so y
// goes from 10 to 15.
INSTANTIATE_TEST_SUITE_P(
    Keys, SelectionNudge,
    ::testing::Values(
        NudgeCase{"rightByAPoint", 1, {10, 10, 100, 50}, Qt::Key_Right, {}, {11, 10, 100, 50}},
        NudgeCase{"shiftUpByTen", 1, {10, 40, 100, 50}, Qt::Key_Up, kShift, {10, 30, 100, 50}},
        NudgeCase{"shiftLeftStopsAtTheEdge", 1, {5, 10, 100, 50}, Qt::Key_Left, kShift, {0, 10, 100, 50}},
        NudgeCase{"downStopsAtTheBottom", 1, {10, 250, 100, 50}, Qt::Key_Down, {}, {10, 250, 100, 50}},
        NudgeCase{"altRightWidens", 1, {10, 10, 100, 50}, Qt::Key_Right, kAlt, {10, 10, 101, 50}},
        NudgeCase{"altLeftKeepsAPixel", 1, {10, 10, 1, 50}, Qt::Key_Left, kAlt, {10, 10, 1, 50}},
        NudgeCase{"altShiftRightStopsAtTheEdge", 1, {300, 10, 95, 50}, Qt::Key_Right, kAlt | kShift,
                  {300, 10, 100, 50}},
        NudgeCase{"otherKeysLeaveIt", 1, {10, 10, 100, 50}, Qt::Key_A, {}, {10, 10, 100, 50}},
        NudgeCase{"rightByAPixelAt2x", 2, {10, 10, 100, 50}, Qt::Key_Right, {}, {10.5, 10, 100, 50}},
        NudgeCase{"shiftDownByTenPixelsAt2x", 2, {10, 10, 100, 50}, Qt::Key_Down, kShift, {10, 15, 100, 50}},
        NudgeCase{"altDownTallerByAPixelAt2x", 2, {10, 10, 100, 50}, Qt::Key_Down, kAlt, {10, 10, 100, 50.5}},
        NudgeCase{"rightStopsAtTheEdgeAt2x", 2, {300.5, 10, 99.5, 50}, Qt::Key_Right, {}, {300.5, 10, 99.5, 50}},
        NudgeCase{"altUpKeepsAPixelAt2x", 2, {10, 10, 100, 0.5}, Qt::Key_Up, kAlt, {10, 10, 100, 0.5}}),
    [](const auto& row) { return std::string(row.param.name); });

// The magnifier reads the frozen picture: the middle cell is the pixel under
// the pointer, eight device pixels wide, and the readout names it.
TEST(Magnifier, ShowsThePixelsUnderThePointerAtEightTimes)
{
    const double scale = 2.0;
    RegionSelectionView view(nullptr, std::nullopt, test::FakeScreens::make(0, 0, 400, 300, scale, 1),
                             patternedSnapshot(400, 300, scale));
    // Taken before the pointer is known, as the reference for both states in which the magnifier
    // is hidden.
    const QImage plain = test::renderView(view, scale);
    // 100.25 × 2 = 200.5 and 80.75 × 2 = 161.5, both cut down.
    view.pointerAt(QPointF(100.25, 80.75)); // pixel (200, 161)
    EXPECT_EQ(test::renderView(view, scale), plain) << "hidden, the overlay looks as before";
    EXPECT_TRUE(view.magnifierRect().isEmpty());

    view.setMagnifierShown(true);
    const QImage image = test::renderView(view, scale);
    const QRectF cells = view.magnifierRect();
    ASSERT_FALSE(cells.isEmpty());
    EXPECT_EQ(cells.width() * scale, RegionSelectionView::kMagnifierCells * RegionSelectionView::kMagnification);
    const QPoint origin = (cells.topLeft() * scale).toPoint();
    // Reads one device pixel of a magnified cell. The default offset of 4 is near the middle of
    // its 8 pixels, away from the borders with its neighbours.
    const auto cell = [&](int column, int row, int dx = 4, int dy = 4) {
        return image.pixel(origin.x() + column * 8 + dx, origin.y() + row * 8 + dy);
    };
    constexpr int mid = RegionSelectionView::kMagnifierCells / 2;
    // Blue is (200 × 7 + 161 × 3) & 0xff = 1883 & 0xff = 91.
    EXPECT_EQ(cell(mid, mid), qRgb(200, 161, 91)) << "the pixel under the pointer";
    EXPECT_EQ(cell(mid + 1, mid), qRgb(201, 161, 98)) << "and its neighbour to the right";
    // Column 0 lies mid cells left of the pointer's pixel: 200 − 7 = 193, and likewise 161 − 7 =
    // 154.
    EXPECT_EQ(cell(0, 0), qRgb(193, 154, (193 * 7 + 154 * 3) & 0xff)) << "seven pixels up and left";
    int blurred = 0;
    // All 64 pixels of one cell are compared, so smoothing at its edges would be counted.
    for (int dy = 0; dy < 8; ++dy)
        for (int dx = 0; dx < 8; ++dx)
            if (cell(mid + 2, mid - 1, dx, dy) != qRgb(202, 160, (202 * 7 + 160 * 3) & 0xff))
                ++blurred;
    EXPECT_EQ(blurred, 0) << "a cell is eight device pixels of one colour";

    EXPECT_EQ(RegionSelectionView::readoutText(QPoint(200, 161), QColor(200, 161, 91)),
              QStringLiteral("200, 161   #C8A15B"));
    const QRectF readout = view.readoutRect();
    EXPECT_GE(readout.top(), cells.bottom());
    EXPECT_LT(qRed(image.pixel((readout.topLeft() * scale).toPoint() + QPoint(4, 4))), 80) << "on a dark label";

    // Only 5 points from the right and bottom edges, where neither box would fit below and to the
    // right of the pointer.
    view.pointerAt(QPointF(395, 295));
    EXPECT_TRUE(QRectF(0, 0, 400, 300).contains(view.magnifierRect().united(view.readoutRect())))
        << "beside the pointer, on the screen";
    view.setMagnifierShown(false);
    // The pointer goes back to where it was, so a magnifier still drawn would lie in the same
    // place as before and break the exact comparison.
    view.pointerAt(QPointF(100.25, 80.75));
    EXPECT_EQ(test::renderView(view, scale), plain) << "and gone without a trace";
}

} // namespace
