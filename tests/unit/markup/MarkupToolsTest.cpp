/*
 * Drives the markup canvas as a user would, with a tool chosen and then press, drag and release,
 * and checks what comes out: the annotation list, the crop rectangle or the rendered pixels. The
 * crop and block-size tables call the geometry helpers directly, without a canvas. Each canvas is
 * resized to its image's size, so view coordinates can be read as image pixels, while imageScale
 * sets the pixels per point that crops snap to. Undo is checked by comparing the state before a
 * change with the state after it is taken back.
 */
#include "markup/CropGeometry.h"
#include "markup/MarkupCanvasView.h"
#include "markup/Redaction.h"

#include <QRandomGenerator>
#include <QSet>

#include <gtest/gtest.h>

using namespace quorvel;
using Kind = Annotation::Kind;

namespace {

// Removing any one step marker leaves 1…n−1 in list order; other marks keep no number.
TEST(StepMarkers, RenumberAfterAnyRemoval)
{
    // The list is built anew for each removal, because erasing and renumbering change it.
    for (std::size_t removed = 0; removed < 4; ++removed) {
        AnnotationList marks;
        for (int i = 0; i < 4; ++i) {
            marks.push_back(std::make_shared<Annotation>(Kind::step, std::vector<QPointF>{{double(i), 0}},
                                                         QColor(Qt::red), 2, QString(), 28));
            marks.push_back(std::make_shared<Annotation>(Kind::line, std::vector<QPointF>{{0, 0}, {1, 1}},
                                                         QColor(Qt::red), 2));
        }
        // Numbering the full list first gives 1 to 4, so the second call has a gap to close: with
        // the second marker gone, 1, 3, 4 must become 1, 2, 3.
        Annotation::renumberSteps(marks);
        // Markers and lines alternate, so marker n sits at index 2n: removed = 2 erases index 4,
        // the third marker, and all four lines stay.
        marks.erase(marks.begin() + std::ptrdiff_t(2 * removed));
        Annotation::renumberSteps(marks);
        std::vector<int> numbers, lines;
        for (const AnnotationPtr& m : marks)
            (m->kind() == Kind::step ? numbers : lines).push_back(m->stepNumber());
        EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3})) << "removed " << removed;
        EXPECT_EQ(lines, (std::vector<int>(4, 0)));
    }
}

// On the canvas: delete the middle of three markers, then undo.
TEST(StepMarkers, DeletingOneRenumbersAndUndoBringsItsNumberBack)
{
    MarkupCanvasView canvas(Image::create(400, 300));
    canvas.resize(400, 300);
    canvas.currentTool = MarkupTool::step;
    // A press and release without a drag is enough to place a marker, and each ends up as an
    // annotation of its own.
    for (double x : {50.0, 150.0, 250.0}) {
        canvas.press({x, 100});
        canvas.release();
    }
    ASSERT_EQ(canvas.annotations().size(), 3u);
    canvas.currentTool = MarkupTool::select;
    // The press must hit the middle marker. With nothing selected, deleteSelection takes the
    // newest mark, which would leave 50 and 150 instead of 50 and 250.
    canvas.press({150, 100});
    canvas.release();
    canvas.deleteSelection();
    // Pairs each marker's x with its number, so the comparison shows which marker went as well as
    // how the rest are numbered.
    const auto numbers = [&] {
        std::vector<std::pair<double, int>> out;
        for (const AnnotationPtr& m : canvas.annotations())
            out.emplace_back(m->points().front().x(), m->stepNumber());
        return out;
    };
    EXPECT_EQ(numbers(), (std::vector<std::pair<double, int>>{{50, 1}, {250, 2}}));
    canvas.undo();
    // The marker must return to its old place in the list, not to the end, or the order of the
    // pairs would differ.
    EXPECT_EQ(numbers(), (std::vector<std::pair<double, int>>{{50, 1}, {150, 2}, {250, 3}}));
}

struct CropRow {
    const char* name;
    double scale;
    // Given as x, y, width and height; the sizes are negative when the drag ran up or to the left.
    QRectF dragged; // image pixels
    // A default QRect, written {} in the table, stands for no crop.
    QRect expected;
};

class Crop : public ::testing::TestWithParam<CropRow> {};

TEST_P(Crop, SnapsToWholePointsInsideTheImage)
{
    const CropRow& row = GetParam();
    // The width of 1001 is odd on purpose: at scale 2 the image's right edge falls in the middle
    // of a point.
    EXPECT_EQ(CropGeometry::nativeRect(row.dragged, QSize(1001, 600), row.scale), row.expected);
}

// Edges are rounded, not sizes. For twoXEvenEdges the edges 11, 21, 110 and 70 are 5.5, 10.5, 55
// and 35 points, which round to 6, 11, 55 and 35, so pixels 12, 22, 110 and 70 and a size of 98 by
// 48. In twoXLessThanAPointIsNoCrop both 40.2 and 40.8 round to point 20, which leaves no width.
// The odd far edge is the exception: 1000.8 ends at 1001, the image's own edge, so its last column
// can still be kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, Crop,
    ::testing::Values(CropRow{"oneXRoundsToPixels", 1, {10.4, 20.6, 99.8, 50.2}, {10, 21, 100, 50}},
                      CropRow{"oneXDraggedBackwards", 1, {110.2, 70.8, -100, -50}, {10, 21, 100, 50}},
                      CropRow{"oneXClippedToTheImage", 1, {-30, -30, 2000, 100}, {0, 0, 1001, 70}},
                      CropRow{"twoXEvenEdges", 2, {11, 21, 99, 49}, {12, 22, 98, 48}},
                      CropRow{"twoXKeepsTheOddFarEdge", 2, {500.2, 0, 500.6, 600}, {500, 0, 501, 600}},
                      CropRow{"twoXLessThanAPointIsNoCrop", 2, {40.2, 40, 0.6, 80}, {}},
                      CropRow{"fractionalScaleUsesPixels", 1.5, {10.4, 20.6, 99.8, 50.2}, {10, 21, 100, 50}},
                      CropRow{"outsideIsNoCrop", 1, {2000, 2000, 50, 50}, {}}),
    [](const auto& param) { return std::string(param.param.name); });

// The rendered crop is the capture's pixels there, with the canvas's scale.
TEST(CropRender, TheFlattenedImageIsTheCroppedPart)
{
    QImage q(200, 100, QImage::Format_ARGB32_Premultiplied);
    // Red holds x and green holds y, so any pixel of the result tells where in the capture it came
    // from. Both stay below 256 at this size.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            q.setPixel(x, y, qRgb(x, y, 7));
    MarkupCanvasView canvas(Image::fromQImage(q));
    canvas.resize(200, 100);
    canvas.imageScale = 2;
    canvas.currentTool = MarkupTool::crop;
    // At two pixels per point, 21 and 11 are 10.5 and 5.5 points and round up to pixels 22 and 12;
    // 121 and 71 end at 122 and 72, hence 100 by 60.
    canvas.press({21, 11});
    canvas.drag({121, 71});
    canvas.release();
    ASSERT_EQ(canvas.cropRect(), QRect(22, 12, 100, 60));
    const auto out = canvas.render();
    ASSERT_TRUE(out);
    EXPECT_EQ(out->width(), 100);
    EXPECT_EQ(out->height(), 60);
    EXPECT_EQ(out->toQImage().pixel(0, 0), qRgb(22, 12, 7));
    // A second crop replaces the first in one step; undo brings the first back.
    canvas.press({0, 0});
    canvas.drag({50, 50});
    canvas.release();
    EXPECT_EQ(canvas.cropRect(), QRect(0, 0, 50, 50));
    // cropRect gives one rectangle even if an old crop mark were left in the list, so the marks
    // are counted too.
    EXPECT_EQ(std::count_if(canvas.annotations().begin(), canvas.annotations().end(),
                            [](const AnnotationPtr& a) { return a->kind() == Kind::crop; }),
              1);
    canvas.undo();
    EXPECT_EQ(canvas.cropRect(), QRect(22, 12, 100, 60));
}

TEST(Redaction, BlockSizeIsAtLeastSixteenAndAQuarterOfTheShorterSide)
{
    // The side of 64 is where the two rules meet, since 64 / 4 = 16; 68 gives 17, and 10 would
    // give 2 but is raised to 16.
    const std::vector<std::pair<QSize, int>> table = {
        {{10, 10}, 16}, {{64, 400}, 16}, {{400, 68}, 17}, {{200, 120}, 30}, {{3840, 2160}, 540}};
    for (const auto& [box, block] : table)
        EXPECT_EQ(Redaction::pixelateBlockSize(box), block) << box.width() << "x" << box.height();
}

// Every pixel of the capture different, no value twice, none black: any
// original value found inside a redacted box would be a trace.
QImage noise(int w, int h)
{
    QImage q(w, h, QImage::Format_ARGB32_Premultiplied);
    // The fixed seed gives the same picture on every run, so a failure can be repeated.
    QRandomGenerator random(7);
    QSet<QRgb> used;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            QRgb v;
            // bounded(1, 256) yields 1 to 255, so no channel is zero and a blacked-out pixel can't
            // match an original one. Drawing again on a repeat ends quickly, as the largest
            // picture here has 38,400 pixels against over 16 million colours.
            do
                v = qRgb(int(random.bounded(1, 256)), int(random.bounded(1, 256)), int(random.bounded(1, 256)));
            while (used.contains(v));
            used.insert(v);
            q.setPixel(x, y, v);
        }
    return q;
}

struct RedactRow {
    const char* name;
    MarkupTool tool;
    double scale;
    QRectF viewDrag; // the canvas shows the image at its size
};

class RedactionPixels : public ::testing::TestWithParam<RedactRow> {};

TEST_P(RedactionPixels, NoOriginalPixelValueSurvivesInsideTheBoxAndNothingChangesOutside)
{
    const RedactRow& row = GetParam();
    const QImage original = noise(240, 160);
    MarkupCanvasView canvas(Image::fromQImage(original));
    canvas.resize(240, 160);
    canvas.imageScale = row.scale;
    canvas.currentTool = row.tool;
    canvas.press(row.viewDrag.topLeft());
    canvas.drag(row.viewDrag.bottomRight());
    canvas.release();
    // A mark drawn over the box afterwards is painted over, never under.
    canvas.currentTool = MarkupTool::line;
    // The line runs from corner to corner, so it crosses the box in every row of the table.
    canvas.press({0, 0});
    canvas.drag({239, 159});
    canvas.release();
    const auto out = canvas.render();
    ASSERT_TRUE(out);
    const QImage flat = out->toQImage();

    // The box comes from the same helper for all rows, so a drag starting at 30.5 is judged by the
    // whole pixels it counts as covered.
    const QRect box = Redaction::coveredPixels(row.viewDrag, original.size());
    ASSERT_FALSE(box.isEmpty());
    // Holds just the values from under the box; those elsewhere in the capture are not what the
    // redaction has to hide.
    QSet<QRgb> originalInBox;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            originalInBox.insert(original.pixel(x, y));
    int survivors = 0, changedOutside = 0;
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 240; ++x) {
            // Away from the diagonal line drawn on top.
            const double fromLine = std::abs(159.0 * x - 239.0 * y) / std::hypot(159.0, 239.0);
            // The distance is that of a point to the line through (0, 0) and (239, 159). At (40,
            // 30) it is 810 / 287, about 2.8, and the pixel is skipped, since the stroke itself
            // may have changed it; at (100, 30) it is about 30 and the pixel counts.
            if (fromLine < 8)
                continue;
            if (box.contains(x, y))
                survivors += originalInBox.contains(flat.pixel(x, y));
            else
                changedOutside += flat.pixel(x, y) != original.pixel(x, y);
        }
    EXPECT_EQ(survivors, 0);
    EXPECT_EQ(changedOutside, 0);
}

// pixelateSmallBox is 9 pixels high, less than one block of the minimum size 16, so the blocks
// can't fit inside the box.
INSTANTIATE_TEST_SUITE_P(Cases, RedactionPixels,
                         ::testing::Values(RedactRow{"pixelateOneX", MarkupTool::pixelate, 1, {30.5, 20.5, 120, 70}},
                                           RedactRow{"pixelateTwoX", MarkupTool::pixelate, 2, {10, 100, 220, 50}},
                                           RedactRow{"pixelateSmallBox", MarkupTool::pixelate, 1, {5, 5, 20, 9}},
                                           RedactRow{"blackOutOneX", MarkupTool::blackout, 1, {30.5, 20.5, 120, 70}},
                                           RedactRow{"blackOutTwoX", MarkupTool::blackout, 2, {10, 100, 220, 50}}),
                         [](const auto& param) { return std::string(param.param.name); });

// A proposal covers nothing until accepted, and the flattened image then has it solid.
TEST(Redaction, ProposedBoxesAreOneUndoStepAndCoverOnlyOnceAccepted)
{
    const QImage original = noise(100, 80);
    MarkupCanvasView canvas(Image::fromQImage(original));
    canvas.resize(100, 80);
    canvas.proposeRedactions({QRect(10, 10, 20, 10), QRect(50, 40, 30, 20), QRect(500, 500, 10, 10)});
    ASSERT_EQ(canvas.annotations().size(), 2u) << "a box outside the capture is left out";
    EXPECT_EQ(canvas.undoDepth(), 1u);
    EXPECT_TRUE(canvas.hasProposals());
    canvas.acceptProposal(canvas.annotations()[0]);
    canvas.deleteSelection(); // nothing selected: the newest, the second proposal, goes
    EXPECT_FALSE(canvas.hasProposals());
    const QImage flat = canvas.render()->toQImage();
    // (10, 10) and (29, 19) are the first and last pixels of the accepted box, and (30, 20) is the
    // first one diagonally past it, so an edge off by one shows.
    EXPECT_EQ(flat.pixel(10, 10), qRgb(0, 0, 0));
    EXPECT_EQ(flat.pixel(29, 19), qRgb(0, 0, 0));
    EXPECT_EQ(flat.pixel(30, 20), original.pixel(30, 20));
    // This pixel lay in the deleted proposal and must look as captured.
    EXPECT_EQ(flat.pixel(60, 50), original.pixel(60, 50));
    // The first undo brings back the deleted proposal, the second takes back the acceptance.
    canvas.undo();
    canvas.undo();
    EXPECT_TRUE(canvas.annotations()[0]->isProposed());
}

} // namespace
