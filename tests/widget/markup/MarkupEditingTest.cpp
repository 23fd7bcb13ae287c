/*
 * Drives the markup canvas with presses, drags, wheel and key events, then checks the marks it
 * holds and the pixels it draws. The canvas tests use a bare view whose fitted zoom is 0.5, so a
 * view point passed to press or drag lands on twice that value in image pixels. The editor tests
 * build the whole controller over a fake platform with one screen, because tool letters, swatches
 * and the context menu go through it. Tests that compare pictures first click away with the select
 * tool, since a selection outline would change the pixels.
 */
#include "support/FakePlatform.h"

#include "delivery/SaveLocationStore.h"
#include "markup/MarkupCanvasView.h"
#include "markup/MarkupEditorController.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace quorvel;
using Kind = Annotation::Kind;

namespace {

Image white(int w, int h)
{
    QImage q(w, h, QImage::Format_ARGB32_Premultiplied);
    q.fill(Qt::white);
    return Image::fromQImage(q);
}

// A 400 × 300 capture fitted into a 200 × 150 view, on screen.
class Editing : public ::testing::Test {
protected:
    // Both ratios are 0.5 (200 / 400 and 150 / 300), so the capture fills the view without
    // margins. Events are processed here so that the view has its final size before a test
    // converts positions.
    Editing() : canvas(white(400, 300))
    {
        canvas.resize(200, 150);
        canvas.show();
        QCoreApplication::processEvents();
    }
    // Takes view positions and calls the canvas directly, bypassing mouse events. The tool stays
    // selected afterwards, so a test that needs another one must set it.
    void drag(MarkupTool tool, QPointF from, QPointF to)
    {
        canvas.currentTool = tool;
        canvas.press(from);
        canvas.drag(to);
        canvas.release();
    }
    // Converted to one fixed format so that two pictures can be compared as a whole and their
    // pixels read alike.
    QImage screen() { return canvas.grab().toImage().convertToFormat(QImage::Format_RGB32); }

    MarkupCanvasView canvas;
};

TEST_F(Editing, DoubleClickingATextMarkEditsItInPlace)
{
    canvas.currentTool = MarkupTool::text;
    canvas.currentFontImagePx = 28;
    canvas.press({20, 20});
    ASSERT_TRUE(canvas.textField());
    canvas.textField()->setText(QStringLiteral("first"));
    canvas.commitText();
    ASSERT_EQ(canvas.annotations().size(), 1u);
    const AnnotationPtr mark = canvas.annotations().front();
    // Whatever tool is current, a double click on the text opens it with its own text, colour and size.
    canvas.currentTool = MarkupTool::arrow;
    // Differs from the mark's 28 on purpose: a field opened at the current size would be 32 view
    // pixels high in type, not 14.
    canvas.currentFontImagePx = 64;
    // Mark points are in image pixels. Ten right and ten down is 5 view pixels at zoom 0.5, which
    // puts the click on the text and not on its corner.
    const QPoint on = canvas.imageToView(mark->points().front() + QPointF(10, 10)).toPoint();
    QTest::mouseDClick(&canvas, Qt::LeftButton, {}, on);
    ASSERT_TRUE(canvas.textField());
    EXPECT_EQ(canvas.editedText(), mark);
    EXPECT_EQ(canvas.textField()->text(), QStringLiteral("first"));
    // 28 image pixels at zoom 0.5 give a 14 pixel font, so the text being typed has the size it is
    // drawn at.
    EXPECT_EQ(canvas.textField()->font().pixelSize(), int(std::lround(28 * canvas.zoom())));
    EXPECT_EQ(canvas.annotations().size(), 1u) << "the first click of the two drew nothing";
    canvas.textField()->setText(QStringLiteral("second"));
    // Return in the field must commit as commitText() does above.
    QTest::keyClick(canvas.textField(), Qt::Key_Return);
    ASSERT_EQ(canvas.annotations().size(), 1u);
    EXPECT_EQ(canvas.annotations().front()->text(), QStringLiteral("second"));
    EXPECT_EQ(canvas.annotations().front()->points(), mark->points());
    // A whole edit is one undo step: the mark stays and gets its former words back.
    canvas.undo();
    EXPECT_EQ(canvas.annotations().front()->text(), QStringLiteral("first"));

    // Emptied, the mark goes, in one undo step.
    canvas.editText(canvas.annotations().front());
    canvas.textField()->clear();
    canvas.commitText();
    EXPECT_TRUE(canvas.annotations().empty());
    canvas.undo();
    EXPECT_EQ(canvas.annotations().size(), 1u);
}

// Rows of the view across a horizontal line where it is dark, and where it is only partly.
std::pair<int, int> lineRows(const QImage& img, int x)
{
    int dark = 0, partial = 0;
    for (int y = 0; y < img.height(); ++y) {
        // White is 255 and counts as neither. Each comparison adds 0 or 1, so the sums are numbers
        // of rows.
        const int v = qGray(img.pixel(x, y));
        dark += v < 80;
        partial += v >= 80 && v < 240;
    }
    return {dark, partial};
}

// At 8× a line one image pixel wide sits between two pixel rows: drawn as a
// path at the zoom it is 8 view pixels of solid colour with crisp edges,
// where an enlarged flattened image would show 16 rows of grey.
TEST_F(Editing, ZoomDrawsMarksAtFullResolution)
{
    canvas.currentColor = Qt::black;
    canvas.currentLineWidthPoints = 0.5; // one image pixel at the fitted zoom of 0.5
    // View y 50.25 is image y 100.5, the middle of image row 100, so a line one pixel wide covers
    // that row exactly.
    drag(MarkupTool::line, {10, 50.25}, {190, 50.25});
    ASSERT_EQ(canvas.annotations().size(), 1u);
    EXPECT_DOUBLE_EQ(canvas.annotations().front()->lineWidth(), 1.0);
    canvas.currentTool = MarkupTool::select;
    canvas.press({199, 149});
    canvas.release(); // no selection outline in the picture

    // Zooming around the line's own middle keeps it in view: column 100, read below, still crosses
    // it at 8×.
    const QPointF anchor = canvas.imageToView({200, 100.5});
    canvas.setZoom(8, anchor);
    EXPECT_NEAR(canvas.imageToView({200, 100.5}).y(), anchor.y(), 1e-9) << "the anchor stays where it was";
    const auto [dark, partial] = lineRows(screen(), 100);
    // The line is centred on view y 50.25 and 8 pixels thick, so it runs from 46.25 to 54.25.
    // Seven rows are fully black and the two end rows are partly covered, which is why 7 to 9 dark
    // rows and up to 2 partial ones pass.
    EXPECT_GE(dark, 7);
    EXPECT_LE(dark, 9);
    EXPECT_LE(partial, 2);
}

TEST_F(Editing, ControlWheelAndKeysZoomAroundThePointerAndBackToFit)
{
    const double fit = canvas.zoom();
    const QPointF pointer(50, 40);
    // At the fitted zoom this is image point (100, 80). It has to stay under the pointer while the
    // zoom changes.
    const QPointF under = canvas.viewToImage(pointer);
    // An angle delta of 120 is one notch of an ordinary wheel, which should be worth exactly one
    // zoom step.
    QWheelEvent wheel(pointer, canvas.mapToGlobal(pointer), {}, {0, 120}, Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&canvas, &wheel);
    EXPECT_NEAR(canvas.zoom(), fit * MarkupCanvasView::kZoomStep, 1e-9);
    EXPECT_NEAR(canvas.viewToImage(pointer).x(), under.x(), 1e-6);
    EXPECT_NEAR(canvas.viewToImage(pointer).y(), under.y(), 1e-6);
    // For the keys just the zoom factor is checked, not the point they zoom around.
    QTest::keyClick(&canvas, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_NEAR(canvas.zoom(), fit * MarkupCanvasView::kZoomStep * MarkupCanvasView::kZoomStep, 1e-9);
    QTest::keyClick(&canvas, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_NEAR(canvas.zoom(), fit * MarkupCanvasView::kZoomStep, 1e-9);
    // Zoomed in, a plain wheel moves the image; the image always covers the view.
    const QPointF before = canvas.imageToView({0, 0});
    QWheelEvent scroll(pointer, canvas.mapToGlobal(pointer), {}, {0, -120}, Qt::NoButton, {}, Qt::NoScrollPhase,
                       false);
    QCoreApplication::sendEvent(&canvas, &scroll);
    EXPECT_LT(canvas.imageToView({0, 0}).y(), before.y());
    EXPECT_LE(canvas.displayRect().top(), 0);
    EXPECT_GE(canvas.displayRect().bottom(), canvas.height());
    QTest::keyClick(&canvas, Qt::Key_0, Qt::ControlModifier);
    // No zoom of its own is held any more, so the view is back to following the fit and not merely
    // at an equal value.
    EXPECT_FALSE(canvas.zoomSetting());
    EXPECT_DOUBLE_EQ(canvas.zoom(), fit);
}

// Each new tool's mark is one undo step: undo brings the screen back as it
// was before the mark, redo as it was after.
TEST(EditingTools, UndoAndRedoTakeBackEachNewToolsMark)
{
    // Stripes, so that a pixelated box looks different from the capture.
    QImage q(400, 300, QImage::Format_ARGB32_Premultiplied);
    // Stripes are three pixels wide: columns 0 to 2 blue, 3 to 5 nearly white, and so on.
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            q.setPixel(x, y, (x / 3) % 2 ? qRgb(250, 250, 250) : qRgb(20, 90, 160));
    MarkupCanvasView canvas(Image::fromQImage(q));
    canvas.resize(200, 150);
    canvas.show();
    QCoreApplication::processEvents();
    const auto screen = [&] { return canvas.grab().toImage().convertToFormat(QImage::Format_RGB32); };
    const auto drag = [&](MarkupTool tool, QPointF from, QPointF to) {
        canvas.currentTool = tool;
        canvas.press(from);
        canvas.drag(to);
        canvas.release();
    };
    struct Step {
        MarkupTool tool;
        QPointF from, to;
    };
    // These are view positions, so the pixelated box is image (120, 40) to (240, 120). The crop
    // comes last so that no other step depends on what the view shows after it.
    const std::vector<Step> steps = {{MarkupTool::step, {30, 30}, {32, 33}},
                                     {MarkupTool::pixelate, {60, 20}, {120, 60}},
                                     {MarkupTool::blackout, {20, 80}, {80, 110}},
                                     {MarkupTool::crop, {10, 10}, {180, 130}}};
    // shots[0] is the bare capture and shots[i] the screen after i steps, so steps[i - 1] leads
    // from shots[i - 1] to shots[i].
    std::vector<QImage> shots{screen()};
    for (const Step& s : steps) {
        drag(s.tool, s.from, s.to);
        // Deselects the new mark, whose outline would spoil the comparison after undo. The click
        // must not count as a step itself, which the depth check below confirms.
        canvas.currentTool = MarkupTool::select;
        canvas.press({199, 149});
        canvas.release();
        shots.push_back(screen());
        // Without this, a mark that drew nothing would pass the undo and redo checks.
        EXPECT_NE(shots.back(), shots[shots.size() - 2]) << int(s.tool) << " shows nothing";
    }
    ASSERT_EQ(canvas.undoDepth(), steps.size());
    // Counts down to 1 and indexes with i - 1, so the unsigned counter never wraps.
    for (std::size_t i = steps.size(); i > 0; --i) {
        canvas.undo();
        EXPECT_EQ(screen(), shots[i - 1]) << "undo of " << int(steps[i - 1].tool);
    }
    for (std::size_t i = 1; i <= steps.size(); ++i) {
        canvas.redo();
        EXPECT_EQ(screen(), shots[i]) << "redo of " << int(steps[i - 1].tool);
    }
}

// The platform is declared before the store because the store is constructed from its parts.
class EditorKeys : public ::testing::Test {
protected:
    EditorKeys() : store(p.defaults, p.bookmarks, p.paths, p.panels, p.workspace)
    {
        p.screens.list.screens = {test::FakeScreens::make(0, 0, 1920, 1104, 1.0, 1)};
        p.screens.list.main = p.screens.list.screens.front();
    }
    test::FakePlatform p;
    SaveLocationStore store;
};

TEST_F(EditorKeys, OneLetterPicksAToolExceptWhileTyping)
{
    MarkupEditorController editor(p.platform, store, ScaledImage{white(800, 500), 1.0, nullptr}, {});
    editor.present();
    QCoreApplication::processEvents();
    QWidget* window = editor.window();
    // Text is last on purpose: the press after the loop needs that tool to open a field.
    const std::vector<std::pair<Qt::Key, MarkupTool>> table = {
        {Qt::Key_R, MarkupTool::rectangle}, {Qt::Key_N, MarkupTool::step},     {Qt::Key_C, MarkupTool::crop},
        {Qt::Key_X, MarkupTool::pixelate},  {Qt::Key_B, MarkupTool::blackout}, {Qt::Key_V, MarkupTool::select},
        {Qt::Key_T, MarkupTool::text}};
    for (const auto& [key, tool] : table) {
        QTest::keyClick(editor.canvas(), key);
        EXPECT_EQ(editor.canvas()->currentTool, tool) << int(tool);
        EXPECT_TRUE(editor.toolbar()->tools()->button(int(tool))->isChecked()) << int(tool);
    }
    editor.canvas()->press({100, 100});
    ASSERT_TRUE(editor.canvas()->textField());
    // While a field is open the same key has to arrive as a letter and leave the tool alone.
    QTest::keyClick(editor.canvas()->textField(), Qt::Key_R);
    EXPECT_EQ(editor.canvas()->textField()->text(), QStringLiteral("r"));
    EXPECT_EQ(editor.canvas()->currentTool, MarkupTool::text);
    (void)window;
}

TEST_F(EditorKeys, TheCurrentColourIsMarkedAndOnlyALargeCaptureCanBeMaximised)
{
    MarkupEditorController small(p.platform, store, ScaledImage{white(800, 500), 1.0, nullptr}, {});
    QButtonGroup* swatches = small.toolbar()->swatches();
    EXPECT_TRUE(swatches->button(0)->isChecked());
    // Called on the controller without a click, so the swatch has to follow the colour and the old
    // one lose its mark.
    small.colorChanged(4);
    EXPECT_TRUE(swatches->button(4)->isChecked());
    EXPECT_FALSE(swatches->button(0)->isChecked());
    EXPECT_FALSE(small.window()->windowFlags() & Qt::WindowMaximizeButtonHint);
    // The screen is 1920 wide: 800 × 500 fits at full size, 3840 × 2160 does not.
    MarkupEditorController large(p.platform, store, ScaledImage{white(3840, 2160), 1.0, nullptr}, {});
    EXPECT_TRUE(large.window()->windowFlags() & Qt::WindowMaximizeButtonHint);
}

} // namespace

namespace {

// Over a proposed box the menu offers Accept and Remove, then the More menu's
// actions; elsewhere only the latter.
TEST_F(EditorKeys, TheContextMenuDecidesAProposedBox)
{
    MarkupEditorController editor(p.platform, store, ScaledImage{white(800, 500), 1.0, nullptr}, {});
    editor.present();
    QCoreApplication::processEvents();
    editor.setPinHandler([](const ScaledImage&) {});
    // Boxes are in image pixels, while contextMenu() takes a view position, hence the conversions
    // below.
    editor.proposeRedactions({QRect(100, 100, 200, 50), QRect(400, 300, 100, 100)});
    MarkupCanvasView* canvas = editor.canvas();
    // Skips separators, but the actions()[0] and [1] used below count them. That works because
    // Accept and Remove come before any separator.
    const auto titles = [](QMenu* menu) {
        QStringList out;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                out << a->text();
        return out;
    };
    EXPECT_EQ(titles(editor.contextMenu(canvas->imageToView({10, 10}))), (QStringList{"Pin"}));
    QMenu* onFirst = editor.contextMenu(canvas->imageToView({150, 120}));
    ASSERT_EQ(titles(onFirst), (QStringList{"Accept Box", "Remove Box", "Pin"}));
    onFirst->actions()[0]->trigger();
    EXPECT_FALSE(canvas->annotations()[0]->isProposed());
    QMenu* onSecond = editor.contextMenu(canvas->imageToView({450, 350}));
    onSecond->actions()[1]->trigger();
    // The accepted box remains as an ordinary mark, so the canvas has an annotation but no
    // proposal.
    ASSERT_EQ(canvas->annotations().size(), 1u);
    EXPECT_FALSE(canvas->hasProposals());
}

} // namespace
