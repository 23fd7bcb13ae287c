/*
 * Checks the editor window as a whole: its size and place on the screen, the toolbar's layout, how
 * clicks reach the canvas, how long an editor lives and when it paints. Each test sets up a fake
 * platform with one screen, builds an editor from a capture and a scale, and presents it; events
 * are then processed because child geometry is settled by layout. Editors made with open() show
 * later, once the fake main queue is drained, and go away through deferred deletion, which the
 * tests run by hand. The fakes record opened links and copied items, so commands are judged by
 * what reached them.
 */
#include "support/FakePlatform.h"

#include "delivery/SaveLocationStore.h"
#include "markup/EditorTextActions.h"
#include "markup/MarkupCanvasView.h"
#include "markup/MarkupEditorController.h"
#include "recognition/CaptureInsight.h"

#include <QAbstractButton>
#include <QBackingStore>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>

// Registers the resources built into the program, which the toolbar's icons need. It stands at
// global scope because Qt's macro declares a function and does not work inside a namespace.
static void loadResources()
{
    Q_INIT_RESOURCE(resources);
}

using namespace quorvel;

namespace {

// Solid white at the given pixel size; the scale is passed separately, next to the image.
Image whiteImage(int w, int h)
{
    QImage q(w, h, QImage::Format_ARGB32_Premultiplied);
    q.fill(Qt::white);
    return Image::fromQImage(q);
}

// An empty visibleFrame means that no screen is known. pixels divided by scale gives the capture's
// size in points, the unit of visibleFrame and expected.
struct SizeRow {
    const char* name;
    std::optional<Rect> visibleFrame;
    QSize pixels;
    double scale;
    QSizeF expected;
};

class EditorWindowSize : public ::testing::TestWithParam<SizeRow> {};

TEST_P(EditorWindowSize, FitsTheCaptureIntoTheScreenWithoutEnlargingIt)
{
    const SizeRow& row = GetParam();
    ScreenList screens;
    // Without a frame the list stays empty, which exercises the fallback size.
    if (row.visibleFrame) {
        Screen s;
        s.frame = s.visibleFrame = *row.visibleFrame;
        screens.screens = {s};
    }
    // A static calculation, so the sizes can be checked without a window and before any rounding
    // to whole pixels.
    const QSizeF size = MarkupEditorController::contentSize(screens, row.pixels, row.scale);
    EXPECT_NEAR(size.width(), row.expected.width(), 0.01);
    EXPECT_NEAR(size.height(), row.expected.height(), 0.01);
}

// The window gets 90% of the visible frame, and its 48 point toolbar comes off the height before
// the capture is fitted. For the laptop 875 × 0.9 = 787.5, less 48 leaves 739.5, and at 16:10 the
// width is 1183.2. The small capture is 50 points high, so 98 with the toolbar, and is widened to
// 640. With no screen the width stops at 1080: 1080 × 9 / 16 + 48 = 655.5.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditorWindowSize,
    ::testing::Values(SizeRow{"doubleScaleLaptop", Rect{0, 0, 1440, 875}, {2880, 1800}, 2, {1183.2, 787.5}},
                      SizeRow{"smallCaptureIs640Wide", Rect{0, 0, 1440, 875}, {200, 100}, 2, {640, 98}},
                      SizeRow{"noScreen", std::nullopt, {3840, 2160}, 2, {1080, 655.5}},
                      SizeRow{"fourKOnFullHD", Rect{0, 0, 1920, 1080}, {3840, 2160}, 1, {1642.67, 972}}),
    [](const auto& param) { return std::string(param.param.name); });

class EditorWindow : public ::testing::Test {
protected:
    EditorWindow() : store(p.defaults, p.bookmarks, p.paths, p.panels, p.workspace)
    {
        // Must come before an editor is built, or the toolbar would find no icons.
        loadResources();
        p.screens.list.screens = {test::FakeScreens::make(0, 0, 1920, 1104, 1.0, 1)}; // 1920 × 1080 visible
        p.screens.list.main = p.screens.list.screens.front();
    }
    // Declared before the store, which is constructed from its parts; members are initialised in
    // this order.
    test::FakePlatform p;
    SaveLocationStore store;
};

TEST_F(EditorWindow, AFourKCaptureOpensFittedAndCentred)
{
    MarkupEditorController editor(p.platform, store, ScaledImage{whiteImage(3840, 2160), 1.0, nullptr}, {});
    editor.present();
    // The calculated width of 1642.67 is rounded to a whole 1643.
    EXPECT_EQ(editor.window()->size(), QSize(1643, 972));
    EXPECT_EQ(editor.window()->windowTitle(), QStringLiteral("Quorvel \u2014 Markup"));
    QCoreApplication::processEvents();
    EXPECT_EQ(editor.canvas()->geometry(), QRect(0, 48, 1643, 924));
    // The height decides: 972 less the 48 of the toolbar leaves 924 for 2160 image pixels. The
    // same zoom makes the capture 1642.67 wide, just inside the canvas.
    EXPECT_DOUBLE_EQ(editor.canvas()->zoom(), 924.0 / 2160);
}

TEST_F(EditorWindow, ASmallCaptureShowsAtItsNaturalSizeCentred)
{
    MarkupEditorController editor(p.platform, store, ScaledImage{whiteImage(200, 100), 2.0, nullptr}, {});
    editor.present();
    QCoreApplication::processEvents();
    // The toolbar may need more than 640 points; where the monitor has room,
    // the window is never narrower than its one row.
    EXPECT_GE(editor.window()->width(), 640);
    // Either the minimum or the toolbar decides the width, depending on the fonts and style of the
    // machine, so the expected value is worked out here.
    EXPECT_EQ(editor.window()->width(), std::max(640, editor.toolbar()->sizeHint().width()));
    EXPECT_EQ(editor.toolbar()->height(), MarkupToolbar::kHeight);
    // Centred at that width, not at the one asked for before the toolbar was
    // laid out; off by no more than the frame, which is not known before the
    // window is first shown.
    const QRect area = p.screens.toWindowGeometry(p.screens.list.screens.front().visibleFrame);
    // geometry() leaves out the window frame and frameGeometry() includes it, so their difference
    // is the border on the left or at the top. That is the allowance below, plus one pixel for
    // rounding.
    const QRect shown = editor.window()->geometry(), outer = editor.window()->frameGeometry();
    EXPECT_LE(std::abs(shown.center().x() - area.center().x()), shown.x() - outer.x() + 1);
    EXPECT_LE(std::abs(shown.center().y() - area.center().y()), shown.y() - outer.y() + 1);
    EXPECT_EQ(editor.canvas()->height(), 50);
    // 200 × 100 pixels at scale 2 are 100 × 50 points, so the zoom is 0.5. The window is far wider
    // than that, and the capture must sit in the middle instead of being enlarged.
    EXPECT_DOUBLE_EQ(editor.canvas()->zoom(), 0.5);
    EXPECT_EQ(editor.canvas()->displayRect().center(), QRectF(editor.canvas()->rect()).center());
}

TEST_F(EditorWindow, ToolbarHoldsItsControlsInOrderWithTitlesAndIcons)
{
    MarkupEditorController editor(p.platform, store, ScaledImage{whiteImage(800, 500), 1.0, nullptr}, {});
    editor.present();
    QCoreApplication::processEvents();
    MarkupToolbar* bar = editor.toolbar();
    EXPECT_EQ(bar->height(), 48);
    QStringList order;
    int lastRight = 0;
    // A null entry stands for a separator and is noted as "|".
    for (QWidget* w : bar->order()) {
        if (!w) {
            order << QStringLiteral("|");
            continue;
        }
        if (w->isHidden()) // the More menu, while it has nothing to offer
            continue;
        order << w->objectName();
        // No control may start before the previous one ends. Comparing x alone is enough because
        // at this screen width the toolbar has a single row.
        EXPECT_GE(w->x(), lastRight) << w->objectName().toStdString();
        lastRight = w->x() + w->width();
    }
    // Compared from the fourth entry on.
    EXPECT_EQ(order.mid(3), (QStringList{"undo", "redo", "discard", "|", "share", "copy", "save", "done"}));

    const QList<QAbstractButton*> tools = bar->tools()->buttons();
    ASSERT_EQ(tools.size(), 12);
    QStringList tips;
    for (MarkupTool tool : MarkupTools::all) {
        // Buttons are registered under the number of their tool, so walking the tools in order
        // also checks that mapping.
        QAbstractButton* b = bar->tools()->button(int(tool));
        tips << b->toolTip();
        EXPECT_FALSE(b->icon().isNull()) << b->toolTip().toStdString();
        // An icon can be non-null and still draw nothing, for example when its file is missing, so
        // one is rendered as well.
        EXPECT_FALSE(b->icon().pixmap(18, 18).isNull()) << b->toolTip().toStdString();
    }
    // Each tip names the one-letter key that picks the tool.
    EXPECT_EQ(tips, (QStringList{"Select / Move (V)", "Arrow (A)", "Rectangle (R)", "Oval (O)", "Line (L)",
                                 "Freehand (P)", "Highlighter (H)", "Text (T)", "Step Number (N)", "Crop (C)",
                                 "Pixelate (X)", "Black Out (B)"}));
    // The state of a new editor: arrow tool and second thickness.
    EXPECT_TRUE(bar->tools()->button(int(MarkupTool::arrow))->isChecked());
    EXPECT_TRUE(bar->thicknesses()->button(1)->isChecked());
    EXPECT_EQ(bar->swatches()->buttons().size(), 7);
    EXPECT_EQ(bar->undoButton()->toolTip(), QStringLiteral("Undo (Ctrl+Z)"));
    EXPECT_EQ(bar->redoButton()->toolTip(), QStringLiteral("Redo (Ctrl+Shift+Z)"));
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{bar->undoButton(), bar->redoButton(),
                                                                      bar->discardButton(), bar->shareButton()})
        EXPECT_FALSE(b->icon().pixmap(18, 18).isNull()) << b->objectName().toStdString();
}

// One monitor and capture, with the number of rows the toolbar should break into there.
struct NarrowRow {
    const char* name;
    Screen screen;
    QSize pixels;
    double scale;
    int rows; // of the toolbar
};

class NarrowMonitor : public ::testing::TestWithParam<NarrowRow> {};

// On a monitor narrower than the toolbar's one row, the editor still fits in
// it, and every control shows whole, clear of the others, within the window.
TEST_P(NarrowMonitor, TheEditorFitsWithEveryControlWithinReach)
{
    // This suite has no fixture constructor to do it.
    loadResources();
    const NarrowRow& row = GetParam();
    test::FakePlatform p;
    SaveLocationStore store(p.defaults, p.bookmarks, p.paths, p.panels, p.workspace);
    p.screens.list.screens = {row.screen};
    p.screens.list.main = row.screen;
    MarkupEditorController editor(p.platform, store, ScaledImage{whiteImage(row.pixels.width(), row.pixels.height()),
                                                                row.scale, nullptr}, {});
    editor.present();
    QCoreApplication::processEvents();
    QWidget* window = editor.window();
    MarkupToolbar* bar = editor.toolbar();
    const QRect area = p.screens.toWindowGeometry(row.screen.visibleFrame);
    // The frame is included, so the borders must fit on the monitor too.
    EXPECT_TRUE(area.contains(window->frameGeometry())) << "area " << area.width() << " wide, window "
                                                        << window->frameGeometry().width();
    // Each row after the first adds 36: two rows make 84, three make 120.
    EXPECT_EQ(bar->height(), MarkupToolbar::kHeight + (row.rows - 1) * 36);
    EXPECT_GT(editor.canvas()->height(), 0);

    std::vector<QWidget*> controls;
    for (QWidget* w : bar->order())
        if (w && !w->isHidden())
            controls.push_back(w);
    // The tool, swatch and thickness buttons are added one by one, since being inside a group that
    // fits does not prove that each of them is reachable.
    for (QButtonGroup* group : {bar->tools(), bar->swatches(), bar->thicknesses()})
        for (QAbstractButton* b : group->buttons())
            controls.push_back(b);
    for (QWidget* w : controls) {
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_TRUE(w->isVisibleTo(window));
        // Positions are relative to the parent, and the buttons have different parents, so
        // everything is mapped to the window first.
        const QRect inWindow(w->mapTo(window, QPoint(0, 0)), w->size());
        EXPECT_TRUE(window->rect().contains(inWindow));
        // Nothing else lies over the control's middle.
        QWidget* hit = window->childAt(inWindow.center());
        // childAt() returns the innermost widget, so for a control that contains others a hit on
        // one of its children counts as well.
        EXPECT_TRUE(hit == w || w->isAncestorOf(hit));
    }
    // The letters still pick the tools, whatever row their buttons are on.
    QTest::keyClick(editor.canvas(), Qt::Key_B);
    EXPECT_TRUE(bar->tools()->button(int(MarkupTool::blackout))->isChecked());
    // Done, the way out, is last and on the right.
    const QRect done(bar->doneButton()->mapTo(window, QPoint(0, 0)), bar->doneButton()->size());
    // QRect::right() is the last pixel inside, hence the extra 1. In a window 800 wide, Done ends
    // at pixel 787 and 800 - 787 - 1 = 12.
    EXPECT_EQ(window->width() - done.right() - 1, 12);
    QTest::mouseClick(bar->doneButton(), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
}

// The second monitor is 1024 pixels at scale 2, which leaves 512 points and needs more rows than
// 800 points at scale 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, NarrowMonitor,
    ::testing::Values(NarrowRow{"wideMonitorOneRow", test::FakeScreens::make(0, 0, 1920, 1104, 1, 1), {800, 500}, 1, 1},
                      NarrowRow{"pixels1024AtScale2", test::FakeScreens::make(0, 0, 512, 768, 2, 1), {1600, 1000}, 2, 3},
                      NarrowRow{"pixels800AtScale1", test::FakeScreens::make(0, 0, 800, 624, 1, 1), {300, 200}, 1, 2}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(EditorWindow, ToolbarClicksReachTheCanvasAndUndoFollowsTheStacks)
{
    MarkupEditorController editor(p.platform, store, ScaledImage{whiteImage(800, 500), 1.0, nullptr}, {});
    editor.present();
    QCoreApplication::processEvents();
    MarkupToolbar* bar = editor.toolbar();
    MarkupCanvasView* canvas = editor.canvas();
    // Nothing has been drawn yet, so there is nothing to undo or redo.
    EXPECT_FALSE(bar->undoButton()->isEnabled());
    EXPECT_FALSE(bar->redoButton()->isEnabled());
    QTest::mouseClick(bar->tools()->button(int(MarkupTool::oval)), Qt::LeftButton);
    QTest::mouseClick(bar->swatches()->button(4), Qt::LeftButton);
    // One thickness button sets two things, the line width and the text size, and both are checked
    // below.
    QTest::mouseClick(bar->thicknesses()->button(2), Qt::LeftButton);
    EXPECT_EQ(canvas->currentTool, MarkupTool::oval);
    EXPECT_EQ(canvas->currentColor, MarkupToolbar::palette()[4]);
    EXPECT_DOUBLE_EQ(canvas->currentLineWidthPoints, 8.0);
    EXPECT_DOUBLE_EQ(canvas->currentFontImagePx, 64.0);

    // A real drag through the mouse events, at the canvas's own zoom.
    const double s = canvas->zoom();
    // Chosen in image pixels and converted, so the expected points do not depend on the zoom the
    // window happens to get.
    const QPointF a = canvas->imageToView({100, 100}), b = canvas->imageToView({300, 200});
    QTest::mousePress(canvas, Qt::LeftButton, {}, a.toPoint());
    // A move changes no button, hence NoButton, but reports the left one as held; that is what
    // makes it a drag.
    QMouseEvent move(QEvent::MouseMove, b, canvas->mapToGlobal(b), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(canvas, &move);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, b.toPoint());
    ASSERT_EQ(canvas->annotations().size(), 1u);
    const Annotation& oval = *canvas->annotations().front();
    EXPECT_EQ(oval.kind(), Annotation::Kind::oval);
    // toPoint() rounds to whole view pixels, so a point may be off by up to one of them, which is
    // 1 / s image pixels.
    EXPECT_NEAR(oval.points()[0].x(), 100, 1 / s);
    EXPECT_NEAR(oval.points()[1].y(), 200, 1 / s);
    // The chosen width is in view points and is stored in image pixels: 8 at zoom 1, but 16 at
    // zoom 0.5, so the line looks equally thick when drawn.
    EXPECT_DOUBLE_EQ(oval.lineWidth(), 8.0 / s);
    EXPECT_TRUE(bar->undoButton()->isEnabled());
    QTest::mouseClick(bar->undoButton(), Qt::LeftButton);
    EXPECT_TRUE(canvas->annotations().empty());
    EXPECT_FALSE(bar->undoButton()->isEnabled());
    EXPECT_TRUE(bar->redoButton()->isEnabled());
}

TEST_F(EditorWindow, SeveralEditorsLiveUntilTheirOwnWindowCloses)
{
    // The count is shared by all editors in the process, so the test compares with the value it
    // started from.
    const int before = MarkupEditorController::openCount();
    MarkupEditorController* first =
        MarkupEditorController::open(p.platform, store, ScaledImage{whiteImage(300, 200), 1.0, nullptr}, {});
    MarkupEditorController* second =
        MarkupEditorController::open(p.platform, store, ScaledImage{whiteImage(300, 200), 1.0, nullptr}, {});
    EXPECT_EQ(MarkupEditorController::openCount(), before + 2);
    p.mainQueue.drain(); // their surfaces readied
    // A QPointer turns null when its object is destroyed, so it can be tested after the editor may
    // be gone.
    QPointer<MarkupEditorController> watchFirst(first), watchSecond(second);
    QTest::mouseClick(first->toolbar()->doneButton(), Qt::LeftButton);
    // Deferred deletions normally wait for the event loop; this runs them at once. Without it the
    // closed editor would still exist at the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(watchFirst);
    ASSERT_TRUE(watchSecond);
    EXPECT_EQ(MarkupEditorController::openCount(), before + 1);
    EXPECT_TRUE(second->window()->isVisible());
    // Closing the window itself must end the editor just as Done does.
    second->window()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(MarkupEditorController::openCount(), before);
}

// An editor is shown once its window's surface is ready, and counts as open
// meanwhile (a second click on the same capture finds it); one closed before
// then is never shown.
TEST_F(EditorWindow, AnEditorShowsOnceItsSurfaceIsReady)
{
    QPointer<MarkupEditorController> shown =
        MarkupEditorController::open(p.platform, store, ScaledImage{whiteImage(300, 200), 1.0, nullptr}, {});
    QPointer<MarkupEditorController> closedFirst =
        MarkupEditorController::open(p.platform, store, ScaledImage{whiteImage(300, 200), 1.0, nullptr}, {});
    // Nothing has been drained yet, so this is the state between opening and showing.
    EXPECT_TRUE(shown->isOpen());
    closedFirst->doneAction();
    EXPECT_FALSE(closedFirst->isOpen());
    // Runs what both editors had queued; for the closed one it must come to nothing.
    p.mainQueue.drain();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->window()->isVisible());
    EXPECT_TRUE(shown->isOpen());
    EXPECT_FALSE(closedFirst) << "closed before it was shown, it is gone without showing";
    // These editors are not locals of the test, so it has to close them or they would still count
    // as open in later ones.
    shown->window()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The capture is drawn into the window's surface before the window shows,
// and the first paint leaves it there: the window shows the capture where
// the canvas has it, and a grab meanwhile still draws it itself.
TEST_F(EditorWindow, TheCaptureDrawnAheadIsWhatTheWindowShows)
{
    QImage halves(500, 400, QImage::Format_ARGB32_Premultiplied); // narrower than the toolbar: margins
    halves.fill(Qt::red);
    // The temporary painter ends with this statement, so the image is complete before it is
    // wrapped below.
    QPainter(&halves).fillRect(250, 0, 250, 400, Qt::blue);
    Image capture = Image::fromQImage(halves);
    // The format has an alpha channel, but both fills are solid, so the mark is true for every
    // pixel.
    capture.markOpaque();
    QPointer<MarkupEditorController> editor =
        MarkupEditorController::open(p.platform, store, ScaledImage{capture, 1.0, nullptr}, {});
    p.mainQueue.drain();
    ASSERT_TRUE(editor && editor->window()->isVisible());
    // The surface is an image just on platforms that paint in software; elsewhere the cast gives
    // null and the assertion below stops the test.
    auto* surface = dynamic_cast<QImage*>(editor->window()->backingStore()->paintDevice());
    // Equal sizes mean that a position in the window is also a pixel of the surface, which the
    // reads below rely on.
    ASSERT_TRUE(surface && surface->size() == editor->window()->size());
    MarkupCanvasView* canvas = editor->canvas();
    // displayRect() is relative to the canvas and is moved here to window positions, below the
    // toolbar.
    const QRect shown = canvas->displayRect().toRect().translated(canvas->mapTo(editor->window(), QPoint()));
    // A quarter and three quarters across are the middles of the red and blue halves, well away
    // from the seam, where scaling could mix the colours.
    const QPoint left(shown.left() + shown.width() / 4, shown.center().y()),
        right(shown.left() + shown.width() * 3 / 4, shown.center().y());
    EXPECT_EQ(surface->pixelColor(left), QColor(Qt::red)) << "drawn before any paint";
    EXPECT_EQ(surface->pixelColor(right), QColor(Qt::blue));
    // A grab paints into a picture of its own, which holds nothing drawn ahead, so the canvas must
    // not skip the capture here.
    const QImage grabbed = canvas->grab().toImage();
    EXPECT_EQ(grabbed.pixelColor(canvas->mapFrom(editor->window(), left)), QColor(Qt::red));
    QCoreApplication::processEvents(); // the first paint
    EXPECT_EQ(surface->pixelColor(left), QColor(Qt::red));
    EXPECT_EQ(surface->pixelColor(right), QColor(Qt::blue));
    const QColor window = canvas->palette().color(QPalette::Active, QPalette::Window);
    EXPECT_EQ(surface->pixelColor(canvas->mapTo(editor->window(), QPoint(2, canvas->height() / 2))), window)
        << "the margin beside the capture";
    editor->window()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The window's gaining or losing the focus repaints the toolbar, never the
// whole capture on the canvas: at 4K that is the longest paint there is.
TEST_F(EditorWindow, FocusChangesDoNotRepaintTheCanvas)
{
    MarkupEditorController editor(p.platform, store, ScaledImage{whiteImage(800, 500), 1.0, nullptr}, {});
    // With equal active and inactive colours a repaint on focus change might never be provoked, so
    // they are made to differ before the window is presented.
    QPalette themed = editor.window()->palette(); // as a theme whose inactive windows are greyer
    themed.setColor(QPalette::Inactive, QPalette::Window, Qt::gray);
    editor.window()->setPalette(themed);
    editor.present();
    // Gets the first paints out of the way before counting begins.
    QCoreApplication::processEvents();
    // Counts paint events and returns false, so that each still reaches the canvas.
    struct PaintCount : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            paints += e->type() == QEvent::Paint;
            return false;
        }
    } counter;
    editor.canvas()->installEventFilter(&counter);
    // Sent by hand, so the test does not depend on a window manager granting the focus.
    for (QEvent::Type type : {QEvent::WindowDeactivate, QEvent::WindowActivate}) {
        QEvent change(type);
        QCoreApplication::sendEvent(editor.window(), &change);
    }
    for (QEvent::Type type : {QEvent::FocusOut, QEvent::FocusIn}) {
        QFocusEvent change(type, Qt::ActiveWindowFocusReason);
        QCoreApplication::sendEvent(editor.canvas(), &change);
    }
    // update() merely schedules a paint, so the count means something only after pending events
    // have run.
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);
    editor.canvas()->update(); // the counter sees a paint when there is one
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 1);
}

// What the capture says shows up as commands only where there is something
// for them to act on, and a code that is not a web link is never opened.
TEST_F(EditorWindow, TheCapturesTextOffersItsCommands)
{
    // The flags say which of the four commands should be visible for the given words and codes.
    struct Row {
        const char* name;
        std::vector<TextDocument::Word> words;
        std::vector<TextDocument::Code> codes;
        bool text, code, link, personal;
    };
    // The last two rows differ in the scheme of the code alone: both can be copied, but only the
    // web address may be offered as a link.
    const std::vector<Row> rows = {
        {"nothing read", {}, {}, false, false, false, false},
        {"plain words", {{"Hello", {10, 10, 40, 12}, 90}}, {}, true, false, false, false},
        {"an address", {{"mail", {10, 10, 30, 12}, 90}, {"jane.doe@example.com", {50, 10, 120, 12}, 90}}, {},
         true, false, false, true},
        {"a web link", {}, {{"https://example.com/a", "QRCode", {100, 100, 60, 60}}}, false, true, true, false},
        {"a script is no link", {}, {{"javascript:alert(1)", "QRCode", {100, 100, 60, 60}}}, false, true, false,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new editor for each row, so that the commands start hidden and the canvas empty.
        MarkupEditorController editor(p.platform, store, ScaledImage{whiteImage(300, 200), 1.0, nullptr}, {});
        EditorTextActions* actions = editor.textActions();
        EXPECT_FALSE(actions->copyText()->isVisible() || actions->copyCode()->isVisible() ||
                     actions->openLink()->isVisible() || actions->hidePersonalData()->isVisible())
            << "before the text is read";
        TextDocument document;
        // The same size as the capture, so word and code boxes can be read as image pixels.
        document.width = 300;
        document.height = 200;
        document.words = row.words;
        document.codes = row.codes;
        editor.setInsight(CaptureInsight(document));
        EXPECT_EQ(actions->copyText()->isVisible(), row.text);
        EXPECT_EQ(actions->copyCode()->isVisible(), row.code);
        EXPECT_EQ(actions->openLink()->isVisible(), row.link);
        EXPECT_EQ(actions->hidePersonalData()->isVisible(), row.personal);

        // The platform is shared by all rows, so links recorded for an earlier one are removed
        // first.
        p.workspace.urls.clear();
        // Triggered in every row, even where the command is hidden: the script must not reach the
        // workspace by this way either.
        actions->openLink()->trigger();
        EXPECT_EQ(p.workspace.urls, row.link ? QStringList{row.codes.front().text} : QStringList{});
        if (row.code) {
            actions->copyCode()->trigger();
            ASSERT_EQ(p.pasteboard.items.size(), 1u);
            // The clipboard gets the code's text unchanged, as UTF-8.
            EXPECT_EQ(p.pasteboard.items.front().representations.front().second, row.codes.front().text.toUtf8());
        }
        if (row.text) {
            actions->copyText()->trigger();
            // Compared with the text of a second insight built from the same document, so the test
            // does not fix how words are joined.
            EXPECT_EQ(p.pasteboard.items.front().representations.front().second,
                      CaptureInsight(document).text().toUtf8());
        }
        if (row.personal) {
            actions->hidePersonalData()->trigger();
            const auto& marks = editor.canvas()->annotations();
            // One mark for two words: "mail" beside the address gets no box.
            ASSERT_EQ(marks.size(), 1u);
            // The command just proposes; the box still has to be accepted or removed by the user.
            EXPECT_TRUE(marks.front()->isProposed());
            // Asks for overlap with the address and not for an exact box, which leaves room for a
            // margin around the word.
            EXPECT_TRUE(marks.front()->box().toAlignedRect().intersects(QRect(50, 10, 120, 12)));
        }
    }
}

} // namespace
