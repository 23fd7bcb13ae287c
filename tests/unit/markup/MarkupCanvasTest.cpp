/*
 * Drives the markup canvas as a user would, through presses, drags, typed text and keys, and
 * checks the marks, the selection, the undo and redo depths and the change notices that follow.
 * Input is in view points while marks are kept in image pixels, so at the fixture's zoom of 0.5
 * coordinates and widths double on the way in. Undo brings back copies of the marks, so the tests
 * read annotations() again after it instead of relying on old pointers.
 */
#include "markup/MarkupCanvasView.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvel;
using Kind = Annotation::Kind;

namespace {

// A 400 × 300 capture in a 200 × 150 view: one view point is two image pixels.
class Canvas : public ::testing::Test {
protected:
    Canvas() : canvas(Image::create(400, 300))
    {
        canvas.resize(200, 150);
        canvas.onChange = [this] { ++changes; };
    }
    // viewPoints must not be empty, since its front is the press. A single point makes a click
    // without a drag. The tool stays current afterwards.
    void stroke(MarkupTool tool, std::vector<QPointF> viewPoints)
    {
        canvas.currentTool = tool;
        canvas.press(viewPoints.front());
        for (std::size_t i = 1; i < viewPoints.size(); ++i)
            canvas.drag(viewPoints[i]);
        canvas.release();
    }
    // Leaves the field open, so the caller decides whether the text is committed or cancelled. The
    // ASSERT ends only this helper, not the test that called it.
    void type(QPointF at, const QString& text)
    {
        canvas.currentTool = MarkupTool::text;
        canvas.press(at);
        ASSERT_NE(canvas.textField(), nullptr);
        canvas.textField()->setText(text);
    }

    MarkupCanvasView canvas;
    int changes = 0;
};

struct DrawRow {
    const char* name;
    MarkupTool tool;
    Kind kind;
    std::vector<QPointF> expectedPoints; // image space, after press (10, 10), drags (20, 15), (30, 40)
};

class CanvasDrawing : public Canvas, public ::testing::WithParamInterface<DrawRow> {};

// Points double on their way to the image: the press becomes (20, 20), the drags (40, 30) and (60,
// 80). Two-point kinds replace their end on each drag, so (40, 30) is gone at the end, while pen
// and highlighter append it. Until release the mark is only in progress, outside annotations(),
// and no change is reported.
TEST_P(CanvasDrawing, PressDragReleaseMakesOneMarkAndOneUndoStep)
{
    const DrawRow& row = GetParam();
    canvas.currentTool = row.tool;
    canvas.press({10, 10});
    ASSERT_TRUE(canvas.inProgress());
    EXPECT_TRUE(canvas.annotations().empty());
    EXPECT_EQ(changes, 0);
    canvas.drag({20, 15});
    canvas.drag({30, 40});
    canvas.release();
    EXPECT_FALSE(canvas.inProgress());
    ASSERT_EQ(canvas.annotations().size(), 1u);
    const Annotation& mark = *canvas.annotations().front();
    EXPECT_EQ(mark.kind(), row.kind);
    EXPECT_EQ(mark.points(), row.expectedPoints);
    EXPECT_DOUBLE_EQ(mark.lineWidth(), 8.0); // 4 view points at half size
    EXPECT_EQ(mark.color(), canvas.currentColor);
    EXPECT_EQ(canvas.selection(), canvas.annotations().front());
    EXPECT_EQ(canvas.undoDepth(), 1u);
    EXPECT_EQ(changes, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Tools, CanvasDrawing,
    ::testing::Values(DrawRow{"arrow", MarkupTool::arrow, Kind::arrow, {{20, 20}, {60, 80}}},
                      DrawRow{"rectangle", MarkupTool::rectangle, Kind::rectangle, {{20, 20}, {60, 80}}},
                      DrawRow{"oval", MarkupTool::oval, Kind::oval, {{20, 20}, {60, 80}}},
                      DrawRow{"line", MarkupTool::line, Kind::line, {{20, 20}, {60, 80}}},
                      DrawRow{"pen", MarkupTool::pen, Kind::freehand, {{20, 20}, {40, 30}, {60, 80}}},
                      DrawRow{"highlighter", MarkupTool::highlighter, Kind::highlight, {{20, 20}, {40, 30}, {60, 80}}}),
    [](const auto& param) { return std::string(param.param.name); });

// Growing by the line width gives even a clicked point a box: width 8 makes it 16 × 16, enough to
// keep, while 1.5 makes it 3 × 3, which is dropped without an undo step.
TEST_F(Canvas, AClickKeepsAMarkOnlyWhenItsWidthMakesItVisible)
{
    stroke(MarkupTool::arrow, {{50, 50}}); // 8-pixel width: a round dot
    EXPECT_EQ(canvas.annotations().size(), 1u);
    canvas.currentLineWidthPoints = 0.75; // 1.5 image pixels: a box of 3 × 3
    stroke(MarkupTool::rectangle, {{60, 60}});
    stroke(MarkupTool::pen, {{60, 60}});
    EXPECT_EQ(canvas.annotations().size(), 1u);
    EXPECT_EQ(canvas.undoDepth(), 1u);
    // Three points survive however small the stroke.
    stroke(MarkupTool::pen, {{60, 60}, {60.1, 60}, {60.2, 60}});
    EXPECT_EQ(canvas.annotations().size(), 2u);
}

// The press (60, 60) is (120, 120) in the image, inside both marks, so the later oval wins. (20,
// 20) lies well inside the rectangle's outline and still hits it, and (110, 110) is past the
// rectangle's grown edge at 208, which leaves the oval. Selecting is not a change, so depth and
// count stay at the two strokes.
TEST_F(Canvas, SelectHitsTheTopmostMarkAndAMissClearsTheSelection)
{
    stroke(MarkupTool::rectangle, {{10, 10}, {100, 100}});
    stroke(MarkupTool::oval, {{50, 50}, {120, 120}});
    const AnnotationPtr below = canvas.annotations()[0], above = canvas.annotations()[1];
    const std::vector<std::pair<QPointF, AnnotationPtr>> presses = {
        {{60, 60}, above}, {{20, 20}, below}, {{190, 20}, nullptr}, {{110, 110}, above}};
    canvas.currentTool = MarkupTool::select;
    for (const auto& [at, expected] : presses) {
        canvas.press(at);
        canvas.release();
        EXPECT_EQ(canvas.selection(), expected) << at.x() << "," << at.y();
    }
    EXPECT_EQ(canvas.undoDepth(), 2u);
    EXPECT_EQ(changes, 2);
}

TEST_F(Canvas, AMoveIsOneUndoStepThatRestoresThePosition)
{
    stroke(MarkupTool::pen, {{10, 10}, {20, 20}, {30, 10}});
    const std::vector<QPointF> before = canvas.annotations().front()->points();
    canvas.currentTool = MarkupTool::select;
    canvas.press({20, 15});
    canvas.release(); // no movement, no step
    EXPECT_EQ(canvas.undoDepth(), 1u);
    canvas.press({20, 15});
    canvas.drag({25, 15});
    canvas.drag({30, 20});
    canvas.release();
    EXPECT_EQ(canvas.undoDepth(), 2u);
    // The drags run from (20, 15) to (30, 20), a move of (10, 5) in the view and (20, 10) in the
    // image, which takes the first point from (20, 20) to (40, 30).
    EXPECT_EQ(canvas.annotations().front()->points().front(), QPointF(40, 30));
    canvas.undo();
    EXPECT_EQ(canvas.annotations().front()->points(), before);
    // Undo clears the selection; a pointer kept from before would name a mark that is no longer on
    // the canvas.
    EXPECT_FALSE(canvas.selection());
    canvas.redo();
    EXPECT_EQ(canvas.annotations().front()->points().front(), QPointF(40, 30));
}

// Only the position is scaled, from (50, 20) to (100, 40); the font size is already in image
// pixels and stays 28. Blank and cancelled text leave the marks, the depth and the notices
// untouched.
TEST_F(Canvas, TextCommitsTrimmedCancelsAndIgnoresBlank)
{
    canvas.currentFontImagePx = 28;
    type({50, 20}, QStringLiteral("  Hello \n"));
    canvas.commitText();
    EXPECT_EQ(canvas.textField(), nullptr);
    ASSERT_EQ(canvas.annotations().size(), 1u);
    const Annotation& mark = *canvas.annotations().front();
    EXPECT_EQ(mark.kind(), Kind::text);
    EXPECT_EQ(mark.text(), QStringLiteral("Hello"));
    EXPECT_EQ(mark.points(), (std::vector<QPointF>{{100, 40}}));
    EXPECT_DOUBLE_EQ(mark.fontSize(), 28);
    EXPECT_EQ(changes, 1);

    type({10, 10}, QStringLiteral(" \n\t "));
    canvas.commitText();
    type({10, 10}, QStringLiteral("gone"));
    QTest::keyClick(canvas.textField(), Qt::Key_Escape);
    EXPECT_EQ(canvas.textField(), nullptr);
    EXPECT_EQ(canvas.annotations().size(), 1u);
    EXPECT_EQ(canvas.undoDepth(), 1u);
    EXPECT_EQ(changes, 1);
}

TEST_F(Canvas, ReturnAndTheNextPressCommitTypedText)
{
    type({10, 10}, QStringLiteral("one"));
    QTest::keyClick(canvas.textField(), Qt::Key_Return);
    EXPECT_EQ(canvas.textField(), nullptr);
    type({10, 60}, QStringLiteral("two"));
    // The press that starts the line commits the open text first, so the text comes before the
    // line in the list and thus lies below it.
    stroke(MarkupTool::line, {{100, 100}, {150, 120}});
    ASSERT_EQ(canvas.annotations().size(), 3u);
    EXPECT_EQ(canvas.annotations()[1]->text(), QStringLiteral("two"));
    EXPECT_EQ(canvas.annotations()[2]->kind(), Kind::line);
}

TEST_F(Canvas, TextFieldTakesTheFontAtTheZoomAndHangsFromThePress)
{
    canvas.currentFontImagePx = 40; // 20 view points at half size
    type({50, 60}, QString());
    const QRect frame = canvas.textField()->geometry();
    EXPECT_EQ(frame, QRect(48, 57, 220, 30));
    EXPECT_EQ(canvas.textField()->font().pixelSize(), 20);
    EXPECT_EQ(canvas.textField()->placeholderText(), QStringLiteral("Type\u2026"));
}

// The open text is first made a mark and then undone, so it lands in the redo history instead of
// being lost.
TEST_F(Canvas, UndoWhileTypingCommitsFirstAndRedoBringsTheTextBack)
{
    type({10, 10}, QStringLiteral("note"));
    canvas.undo();
    EXPECT_TRUE(canvas.annotations().empty());
    EXPECT_EQ(canvas.redoDepth(), 1u);
    canvas.redo();
    ASSERT_EQ(canvas.annotations().size(), 1u);
    EXPECT_EQ(canvas.annotations().front()->text(), QStringLiteral("note"));

    // Redo leaves an open field open; its commit is a new change that ends the redo history.
    canvas.undo();
    type({10, 60}, QStringLiteral("other"));
    canvas.redo();
    EXPECT_NE(canvas.textField(), nullptr);
    canvas.commitText();
    EXPECT_EQ(canvas.redoDepth(), 0u);
    EXPECT_EQ(canvas.annotations().size(), 2u);
}

TEST_F(Canvas, DeleteRemovesTheSelectionElseTheNewestMark)
{
    stroke(MarkupTool::rectangle, {{10, 10}, {40, 40}});
    stroke(MarkupTool::rectangle, {{60, 60}, {90, 90}});
    stroke(MarkupTool::rectangle, {{110, 110}, {140, 140}});
    const AnnotationPtr first = canvas.annotations()[0], second = canvas.annotations()[1];
    canvas.currentTool = MarkupTool::select;
    canvas.press({70, 70});
    canvas.release();
    QTest::keyClick(&canvas, Qt::Key_Backspace);
    // Backspace took the selected middle mark and left nothing selected, so the next key falls
    // back to the newest mark.
    EXPECT_EQ(canvas.annotations(), (AnnotationList{first, canvas.annotations().back()}));
    QTest::keyClick(&canvas, Qt::Key_Delete); // nothing selected: the newest goes
    EXPECT_EQ(canvas.annotations(), (AnnotationList{first}));
    canvas.deleteSelection();
    canvas.deleteSelection(); // no marks: no step
    EXPECT_TRUE(canvas.annotations().empty());
    // Three strokes and the three deletions that removed something.
    EXPECT_EQ(canvas.undoDepth(), 6u);
    canvas.undo();
    ASSERT_EQ(canvas.annotations().size(), 1u);
    EXPECT_NE(canvas.annotations().front(), first); // a copy comes back, not the deleted object
    EXPECT_EQ(canvas.annotations().front()->points(), first->points());
    (void)second;
}

// A swatch clicked with a mark selected recolours that mark; redactions keep theirs.
TEST_F(Canvas, TheSelectedMarkTakesTheNewColourAsOneStep)
{
    stroke(MarkupTool::rectangle, {{10, 10}, {40, 40}});
    stroke(MarkupTool::blackout, {{60, 60}, {90, 90}});
    canvas.currentTool = MarkupTool::select;
    canvas.press({20, 20});
    canvas.release();
    // Kept as a value, because the undo below replaces the mark itself.
    const QColor before = canvas.annotations()[0]->color();
    canvas.recolorSelection(QColor(0, 122, 255));
    EXPECT_EQ(canvas.annotations()[0]->color(), QColor(0, 122, 255));
    EXPECT_EQ(canvas.undoDepth(), 3u);
    canvas.recolorSelection(QColor(0, 122, 255)); // the same colour: no step
    EXPECT_EQ(canvas.undoDepth(), 3u);
    canvas.undo();
    EXPECT_EQ(canvas.annotations()[0]->color(), before);
    // The undo dropped the selection, so the redaction has to be picked by a new press.
    canvas.press({70, 70});
    canvas.release();
    ASSERT_EQ(canvas.selection(), canvas.annotations()[1]);
    const QColor boxColour = canvas.annotations()[1]->color();
    canvas.recolorSelection(QColor(255, 255, 255));
    EXPECT_EQ(canvas.annotations()[1]->color(), boxColour);
    EXPECT_EQ(canvas.undoDepth(), 2u);
}

TEST_F(Canvas, UndoRedoStacksFollowTheKeysAndANewChangeEndsRedo)
{
    stroke(MarkupTool::line, {{10, 10}, {50, 50}});
    stroke(MarkupTool::line, {{60, 10}, {90, 50}});
    QTest::keyClick(&canvas, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(canvas.annotations().size(), 1u);
    EXPECT_EQ(std::make_pair(canvas.undoDepth(), canvas.redoDepth()), std::make_pair(std::size_t(1), std::size_t(1)));
    QTest::keyClick(&canvas, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(canvas.annotations().size(), 2u);
    QTest::keyClick(&canvas, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(&canvas, Qt::Key_Z); // without Ctrl: not an undo
    EXPECT_EQ(canvas.undoDepth(), 1u);
    stroke(MarkupTool::oval, {{10, 100}, {50, 140}});
    EXPECT_EQ(canvas.redoDepth(), 0u);
    // Does nothing, since the oval emptied the redo history; otherwise the undone line would come
    // back.
    canvas.redo();
    EXPECT_EQ(canvas.annotations().size(), 2u);
    EXPECT_EQ(canvas.annotations().back()->kind(), Kind::oval);
    // Changing a live mark never reaches a snapshot.
    const QPointF start = canvas.annotations().front()->points().front();
    // Moves the live line without an undo step. The undo then restores the state from before the
    // oval, which must hold the line at (20, 20); a snapshot that shared the live object would
    // give (25, 25).
    canvas.annotations().front()->translate({5, 5});
    canvas.undo();
    EXPECT_EQ(canvas.annotations().front()->points().front(), start);
}

// The 400 × 300 image fits 300 × 150 by its height, at 150 / 300 = 0.5, so it is 200 wide with
// (300 - 200) / 2 = 50 free on either side. Going to the image takes off that offset and divides
// by the zoom: (0, 160) gives (-50 / 0.5, 160 / 0.5) = (-100, 320).
TEST_F(Canvas, ViewAndImageSpacesMeetAtTheCentredDisplayRectangle)
{
    canvas.resize(300, 150); // letter-boxed: 200 × 150 shown, 50 points either side
    EXPECT_EQ(canvas.displayRect(), QRectF(50, 0, 200, 150));
    EXPECT_DOUBLE_EQ(canvas.zoom(), 0.5);
    EXPECT_EQ(canvas.viewToImage({50, 0}), QPointF(0, 0));
    EXPECT_EQ(canvas.viewToImage({150, 75}), QPointF(200, 150));
    EXPECT_EQ(canvas.viewToImage({0, 160}), QPointF(-100, 320)); // beyond the image is kept
    EXPECT_EQ(canvas.imageToView({400, 300}), QPointF(250, 150));
}

} // namespace
