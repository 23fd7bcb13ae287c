/*
 * Drives the Recent Captures window as a user would, with captures written as real PNG files into
 * a temporary store and a fake platform that records what leaves the program. Showing the window
 * lists the store as tiles, newest first, and the thumbnails follow through the event loop, so
 * tests wait for them before looking at pixels. Clicks, keys and menu commands go through the
 * controller; opening a capture ends in the fixture's `opened` list once `fake.mainQueue` is
 * drained. Because listing happens at a showing, files are placed before it.
 */
#include "history/HistoryGridView.h"
#include "history/HistoryItemView.h"
#include "history/HistoryWindowController.h"
#include "history/ThumbnailLoader.h"

#include "codec/Png.h"
#include "support/FakePlatform.h"
#include "unit/history/ScratchMount.h"
#include "widget/history/ShowHistory.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstring>

using namespace quorvel;

namespace {
// Encodes a picture of one colour. `colour` is copied as the four bytes of a pixel; the callers
// pass full alpha, where premultiplied and plain values are the same.
QByteArray solidPng(int w, int h, QRgb colour, double scale = 1.0)
{
    Image img = Image::create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            std::memcpy(img.mutableRow(y) + x * 4, &colour, 4);
    return *Png::encode(img, scale);
}

class HistoryWindowUI : public ::testing::Test {
protected:
    // `count` wide red captures, one minute apart; the newest is the last one placed.
    void place(int count, QRgb colour = 0xFFCC2233u)
    {
        QDir().mkpath(store.directory());
        for (int i = 0; i < count; ++i) {
            // `placed` counts on over several calls and serves as the minute, so every capture is
            // newer than those before it. A test can place up to 60, since minute 60 is no valid
            // time.
            const QDateTime when(QDate(2025, 3, 3), QTime(10, placed++, 0), QTimeZone::utc());
            QFile f(QDir(store.directory()).filePath(CaptureHistoryStore::fileName(when) + QStringLiteral(".png")));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // 640 × 360 is 16:9, wider than a tile's shape, which leaves bands above and below the
            // thumbnail. The file is flushed and closed when `f` goes out of scope at the end of
            // each round.
            f.write(solidPng(640, 360, colour));
        }
    }
    void showAndWaitForThumbnails()
    {
        test::showHistory(controller, fake);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.window()));
        const auto& tiles = controller.grid()->tiles();
        // `qWaitFor` keeps the event loop running, which the thumbnails need in order to arrive. A
        // capture that cannot be decoded keeps a null thumbnail, so this helper suits only stores
        // where every file is valid.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return std::all_of(tiles.begin(), tiles.end(), [](HistoryItemView* t) { return !t->thumbnail().isNull(); });
        }));
    }
    std::vector<QRect> tileFrames() const
    {
        std::vector<QRect> out;
        for (HistoryItemView* t : controller.grid()->tiles())
            out.push_back(t->geometry());
        return out;
    }

    // Declared in order of use: the folder outlives the store in it, and both outlive the
    // controller, which is destroyed first.
    QTemporaryDir tmp;
    CaptureHistoryStore store{tmp.filePath(QStringLiteral("History"))};
    test::FakePlatform fake;
    int placed = 0;
    // Paths handed to the open callback, in the order in which they were opened.
    std::vector<QString> opened;
    HistoryWindowController controller{
        store, fake.platform,
        HistoryWindowController::Callbacks{
            [this](const ScaledImage&, const QString& file) { opened.push_back(file); }, {}}};
};
} // namespace

TEST_F(HistoryWindowUI, TheWindowIsMadeOnceAndListsAnewAtEachShowing)
{
    QWidget* window = controller.window();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Recent Captures"));
    EXPECT_EQ(window->size(), QSize(720, 480));
    EXPECT_EQ(window->minimumSize(), QSize(420, 320));
    place(2);
    test::showHistory(controller, fake);
    EXPECT_EQ(controller.grid()->tiles().size(), 2u);
    window->close();
    EXPECT_FALSE(window->isVisible());
    // Placed while the window is closed, so the third tile can only come from listing the store
    // again at the next showing.
    place(1);
    test::showHistory(controller, fake);
    EXPECT_EQ(controller.window(), window);
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(controller.grid()->tiles().size(), 3u);
    EXPECT_EQ(controller.grid()->tiles().front()->entry()->path, store.entries().front().path) << "newest first";
}

// 720 points less the scroller: three columns spread to the insets; wider, four.
TEST_F(HistoryWindowUI, TilesFlowInRowsThatFillTheWidth)
{
    place(7);
    showAndWaitForThumbnails();
    const int width720 = controller.grid()->width();
    std::vector<QRect> frames = tileFrames();
    ASSERT_EQ(frames.size(), 7u);
    // With 14-point insets and gaps of at least 12, three tiles of 200 need 28 + 600 + 24 = 652
    // points, and four need 864. A window of 720 therefore has room for three.
    EXPECT_EQ(HistoryGridView::columnsFor(width720), 3);
    EXPECT_EQ(frames[0], QRect(14, 14, 200, 150));
    // `QRect::right()` is the last column inside the rectangle, left + width − 1, so 1 is added to
    // get the edge.
    EXPECT_EQ(frames[2].right() + 1, width720 - 14) << "the last column ends at the inset";
    EXPECT_EQ(frames[3].topLeft(), QPoint(14, 14 + 150 + 12));
    EXPECT_EQ(frames[6].topLeft(), QPoint(14, 14 + 2 * (150 + 12)));
    // The width left over goes into the gaps between the columns, so 12 is only their lower bound.
    EXPECT_GE(frames[1].left() - frames[0].right() - 1, 12);
    // 14 + 450 + 24 + 14 = 502, more than the window's 480.
    EXPECT_EQ(controller.grid()->height(), 14 + 3 * 150 + 2 * 12 + 14) << "three rows, taller than the window: scrolled";

    controller.window()->resize(1000, 480);
    // The new width reaches the grid through the layout and not at once. Four columns need 864
    // points and five would need 1076, so a grid somewhat under 1000 wide gets four.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.grid()->width() > 900; }));
    frames = tileFrames();
    EXPECT_EQ(HistoryGridView::columnsFor(controller.grid()->width()), 4);
    EXPECT_EQ(frames[3].right() + 1, controller.grid()->width() - 14);
    // The fifth tile now opens the second row, at 14 + 150 + 12 = 176.
    EXPECT_EQ(frames[4].topLeft(), QPoint(14, 176));

    // The thumbnail is drawn whole inside its tile: the capture's colour in the middle,
    // the tile's own background above and below the 16:9 image.
    const QImage shot = controller.grid()->tiles()[0]->grab().toImage();
    const QRect area = controller.grid()->tiles()[0]->thumbnailArea();
    // The mask drops the alpha byte, so only red, green and blue are compared.
    EXPECT_EQ(shot.pixel(area.center()) & 0xFFFFFF, 0xCC2233u);
    EXPECT_NE(shot.pixel(area.center().x(), area.top()) & 0xFFFFFF, 0xCC2233u) << "aspect kept: no stretching";
}

TEST_F(HistoryWindowUI, WithoutCapturesOnlyTheEmptyTextShows)
{
    test::showHistory(controller, fake);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.window()));
    EXPECT_TRUE(controller.emptyLabel()->isVisible());
    EXPECT_TRUE(controller.emptyLabel()->text().startsWith(QStringLiteral("No captures yet.\n\nEvery screenshot")));
    EXPECT_FALSE(controller.grid()->isVisible());
    EXPECT_EQ(controller.footerLabel()->text(), QStringLiteral("Captures are kept here automatically \u2014 the last 60."));

    // Deleting the last capture goes back to the empty state at once.
    place(1);
    test::showHistory(controller, fake);
    EXPECT_FALSE(controller.emptyLabel()->isVisible());
    EXPECT_TRUE(controller.grid()->isVisible());
    // `remove` is called straight on the controller; the labels and the grid must have switched by
    // the time it returns, as nothing is waited for.
    controller.remove(*controller.grid()->tiles().front()->entry());
    EXPECT_TRUE(controller.emptyLabel()->isVisible());
    EXPECT_FALSE(controller.grid()->isVisible());
}

TEST_F(HistoryWindowUI, TheContextMenuOffersItsCommands)
{
    place(3);
    showAndWaitForThumbnails();
    HistoryItemView* newest = controller.grid()->tiles().front();
    const QString newestPath = newest->entry()->path;
    // The menu belongs to the newest tile and is kept for the whole test. Its actions look at the
    // selection when they are triggered, not when the menu was made.
    auto menu = newest->makeContextMenu();
    QStringList titles;
    for (QAction* a : menu->actions()) {
        // Separators have no text, so a dash marks them in the list and their place is checked
        // too.
        titles << (a->isSeparator() ? QStringLiteral("-") : a->text());
        EXPECT_TRUE(a->shortcut().isEmpty());
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Open in Markup Editor"), QStringLiteral("Copy"),
                                   QStringLiteral("Save a Copy\u2026"), QStringLiteral("Copy Text"),
                                   QStringLiteral("Show in File Manager"),
                                   QStringLiteral("-"), QStringLiteral("Delete")}));
    const auto action = [&](const QString& title) {
        for (QAction* a : menu->actions())
            if (a->text() == title)
                return a;
        // A missing title is recorded as a failure, and the first action is returned so that the
        // caller still has something to trigger.
        ADD_FAILURE() << title.toStdString();
        return menu->actions().front();
    };

    action(QStringLiteral("Copy"))->trigger();
    ASSERT_EQ(fake.pasteboard.items.size(), 1u);
    action(QStringLiteral("Open in Markup Editor"))->trigger();
    fake.mainQueue.drain();
    EXPECT_EQ(opened, std::vector<QString>{newestPath});

    // Outside the selection the commands act on their own tile; inside it, on the selection.
    controller.select(*controller.grid()->tiles()[1]->entry(), Qt::NoModifier);
    // Tiles 1 and 2 are now selected and the newest, tile 0, is not. Its menu therefore reveals
    // its own file alone, while the menu of tile 1 reveals both selected files.
    controller.select(*controller.grid()->tiles()[2]->entry(), Qt::ControlModifier);
    action(QStringLiteral("Show in File Manager"))->trigger();
    auto menuOfSecond = controller.grid()->tiles()[1]->makeContextMenu();
    // Index 4 is "Show in File Manager", counted from 0 in the titles above.
    menuOfSecond->actions()[4]->trigger();
    // Two requests were made. The second one holds both paths, joined by a line break, so the
    // selection went out as one request and not as two.
    EXPECT_EQ(fake.workspace.revealed,
              (QStringList{newestPath, store.entries()[1].path + QLatin1Char('\n') + store.entries()[2].path}));

    // The newest tile is outside the selection, so it is deleted alone and the two selected
    // captures stay selected.
    action(QStringLiteral("Delete"))->trigger();
    EXPECT_FALSE(QFile::exists(newestPath));
    ASSERT_EQ(controller.grid()->tiles().size(), 2u);
    EXPECT_EQ(controller.selection().size(), 2u) << "the selection stays";
    EXPECT_TRUE(controller.footerLabel()->text().startsWith(QStringLiteral("2 captures \u00b7")));
    EXPECT_TRUE(fake.alerts.shown.empty());
}

// Clicks with Ctrl and Shift select as in a file manager; a plain click opens the capture too.
TEST_F(HistoryWindowUI, ClicksSelectAsInAFileManager)
{
    place(5);
    showAndWaitForThumbnails();
    struct Click {
        int tile;
        Qt::KeyboardModifiers keys;
    };
    // Each case starts with a plain click, which replaces the selection left by the case before,
    // so nothing needs resetting in between. Tile numbers count from the newest. In
    // "shiftRunsFromTheLastCtrl", Ctrl on 4 makes 4 the start of the run, so Shift on 2 selects 2
    // to 4 and drops 0; with Ctrl held as well, as in the last case, the run is added and 0 stays.
    struct Case {
        const char* name;
        std::vector<Click> clicks;
        std::vector<int> selected;
    } cases[] = {
        {"plain", {{3, {}}, {1, {}}}, {1}},
        {"ctrlAdds", {{0, {}}, {2, Qt::ControlModifier}}, {0, 2}},
        {"ctrlTakesAway", {{0, {}}, {2, Qt::ControlModifier}, {0, Qt::ControlModifier}}, {2}},
        {"shiftRuns", {{1, {}}, {3, Qt::ShiftModifier}}, {1, 2, 3}},
        {"shiftRunsBack", {{3, {}}, {1, Qt::ShiftModifier}}, {1, 2, 3}},
        {"shiftRunsFromTheLastCtrl", {{0, {}}, {4, Qt::ControlModifier}, {2, Qt::ShiftModifier}}, {2, 3, 4}},
        {"ctrlShiftAddsARun", {{0, {}}, {2, Qt::ControlModifier}, {4, Qt::ControlModifier | Qt::ShiftModifier}},
         {0, 2, 3, 4}},
    };
    const auto& tiles = controller.grid()->tiles();
    for (const Case& c : cases) {
        opened.clear();
        std::size_t plain = 0;
        for (const Click& click : c.clicks) {
            QTest::mouseClick(tiles[std::size_t(click.tile)], Qt::LeftButton, click.keys, QPoint(100, 70));
            // The comparison counts as 1 or 0, so `plain` ends as the number of clicks without a
            // modifier, each of which should open one capture.
            plain += click.keys == Qt::NoModifier;
        }
        // Opening goes through the main queue, so `opened` is complete only after this.
        fake.mainQueue.drain();
        std::vector<int> selected;
        for (std::size_t i = 0; i < tiles.size(); ++i)
            if (tiles[i]->isSelected())
                selected.push_back(int(i));
        EXPECT_EQ(selected, c.selected) << c.name;
        EXPECT_EQ(controller.selection().size(), c.selected.size()) << c.name;
        EXPECT_EQ(opened.size(), plain) << c.name << ": only plain clicks open";
    }

    // A selected tile is drawn in the highlight colour around its thumbnail.
    controller.selectAll();
    const QImage selected = tiles[0]->grab().toImage();
    // Selecting another tile without a modifier deselects tile 0, so the same tile is grabbed in
    // both states and only the selection differs.
    controller.select(*tiles[1]->entry(), Qt::NoModifier);
    const QImage plain = tiles[0]->grab().toImage();
    const QColor highlight = tiles[0]->palette().color(QPalette::Highlight);
    const QPoint edge(1, HistoryItemView::kHeight / 2), inside(4, HistoryItemView::kHeight / 2);
    // Sum of the differences in red, green and blue: 0 for the same colour, 765 at most. The point
    // is scaled because the grabbed image is in device pixels.
    const auto distance = [&](const QImage& img, QPoint p) {
        const QColor c = img.pixelColor(p * img.devicePixelRatio());
        return std::abs(c.red() - highlight.red()) + std::abs(c.green() - highlight.green()) +
               std::abs(c.blue() - highlight.blue());
    };
    EXPECT_LT(distance(selected, edge), 40);
    // Further in, the colour need not be the pure highlight; it only has to be nearer to it than
    // in the plain tile.
    EXPECT_LT(distance(selected, inside), distance(plain, inside));
}

// The Delete key removes the selected captures with all that is kept beside
// them, without asking, as deleting one does; Ctrl+A selects them all.
TEST_F(HistoryWindowUI, TheDeleteKeyRemovesTheSelection)
{
    place(4);
    showAndWaitForThumbnails();
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller.window()));
    // The files beside the captures must exist before the deletion. Otherwise the check below that
    // they are gone would hold even if nothing had removed them.
    ASSERT_TRUE(controller.thumbnails().waitForIdle(30000)); // the thumbnails it keeps are written
    const std::vector<CaptureHistoryStore::Entry> before = store.entries();
    const auto& tiles = controller.grid()->tiles();
    QTest::keyClick(controller.window(), Qt::Key_Delete);
    EXPECT_EQ(store.entries().size(), 4u) << "nothing selected, nothing deleted";

    // Clicking with Ctrl selects without opening, which the check on `opened` relies on.
    QTest::mouseClick(tiles[0], Qt::LeftButton, Qt::ControlModifier, QPoint(100, 70));
    QTest::mouseClick(tiles[2], Qt::LeftButton, Qt::ControlModifier, QPoint(100, 70));
    QTest::keyClick(controller.window(), Qt::Key_Delete);
    const std::vector<CaptureHistoryStore::Entry> left = store.entries();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].path, before[1].path);
    EXPECT_EQ(left[1].path, before[3].path);
    for (int gone : {0, 2})
        EXPECT_FALSE(QFile::exists(CaptureHistoryStore::companionPath(before[std::size_t(gone)].path,
                                                                      QStringLiteral("thumb.png"))));
    // The counterpart to the loop above: a capture that stays keeps its thumbnail file, so the
    // missing ones were removed with their captures.
    EXPECT_TRUE(QFile::exists(CaptureHistoryStore::companionPath(left[0].path, QStringLiteral("thumb.png"))));
    EXPECT_EQ(controller.grid()->tiles().size(), 2u);
    EXPECT_TRUE(controller.selection().empty());
    EXPECT_TRUE(fake.alerts.shown.empty());
    EXPECT_TRUE(opened.empty());

    // The two captures left are selected and deleted by keys alone, and the window must then fall
    // back to its empty state.
    QTest::keyClick(controller.window(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(controller.selection().size(), 2u);
    QTest::keyClick(controller.window(), Qt::Key_Delete);
    EXPECT_TRUE(store.entries().empty());
    EXPECT_TRUE(controller.emptyLabel()->isVisible());
}

// Captures that cannot be deleted stay, and one alert names the first of them.
TEST(HistoryWindowFailure, ADeletionThatFailsIsReportedOnce)
{
    // The captures lie on a mount of their own, which can be turned read-only while the window is
    // open, so that deleting them fails.
    test::ScratchMount mount("size=1m");
    if (!mount.ok())
        GTEST_SKIP() << "mounting a scratch folder needs privileges";
    CaptureHistoryStore store(mount.filePath(QStringLiteral("History")));
    QDir().mkpath(store.directory());
    // The names follow the store's own pattern of date and time. The second is a minute later and
    // is therefore listed first.
    for (const char* name : {"2025-03-03 10-00-00-000.png", "2025-03-03 10-01-00-000.png"}) {
        QFile f(QDir(store.directory()).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(solidPng(64, 36, 0xFF336699u));
    }
    test::FakePlatform fake;
    HistoryWindowController controller(store, fake.platform, {});
    test::showHistory(controller, fake);
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller.window()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.grid()->tiles()[1]->thumbnail().isNull(); }));
    // Thumbnails are written beside the captures. Waiting here lets those writes finish before the
    // mount turns read-only.
    ASSERT_TRUE(controller.thumbnails().waitForIdle(30000));
    ASSERT_TRUE(mount.makeReadOnly());
    QTest::keyClick(controller.window(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(controller.window(), Qt::Key_Delete);
    // Nothing was deleted, so both the store and the grid must still show two captures.
    EXPECT_EQ(store.entries().size(), 2u);
    EXPECT_EQ(controller.grid()->tiles().size(), 2u);
    // Two deletions failed, but they were one command, so one alert is expected.
    ASSERT_EQ(fake.alerts.shown.size(), 1u);
    EXPECT_EQ(fake.alerts.shown[0].messageText, QStringLiteral("Could Not Delete the Capture"));
    // The newest capture comes first in the list, so the alert names the one from 10:01.
    EXPECT_TRUE(fake.alerts.shown[0].informativeText.contains(QStringLiteral("2025-03-03 10-01-00-000.png")))
        << fake.alerts.shown[0].informativeText.toStdString();
}

// A drag hands the captures' PNGs to another program as files, to copy only;
// from a selected tile it takes the selection along and opens nothing.
TEST_F(HistoryWindowUI, ADragCarriesTheSelectedFiles)
{
    place(3);
    showAndWaitForThumbnails();
    const auto& tiles = controller.grid()->tiles();
    QTest::mouseClick(tiles[0], Qt::LeftButton, Qt::ControlModifier, QPoint(100, 70));
    QTest::mouseClick(tiles[2], Qt::LeftButton, Qt::ControlModifier, QPoint(100, 70));
    // Plays a whole drag on one tile and returns the `QDrag` it left as the tile's child, or null
    // if none began. The move ends 2 pixels beyond `startDragDistance()`, since a shorter one
    // still counts as a click.
    const auto dragFrom = [&](HistoryItemView* tile) -> QDrag* {
        QTest::mousePress(tile, Qt::LeftButton, {}, QPoint(100, 70));
        const QPoint to(100 + QApplication::startDragDistance() + 2, 70);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), tile->mapToGlobal(QPointF(to)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tile, &move);
        QTest::mouseRelease(tile, Qt::LeftButton, {}, to);
        return tile->findChild<QDrag*>(); // let go only once the loop runs again
    };
    const auto filesOf = [](QDrag* drag) {
        QStringList files;
        // A URL that is not a local file is kept as its full text, so it would show up as a
        // mismatch and not as an empty string.
        for (const QUrl& url : drag->mimeData()->urls())
            files << (url.isLocalFile() ? url.toLocalFile() : url.toString());
        return files;
    };

    QDrag* drag = dragFrom(tiles[2]);
    ASSERT_TRUE(drag);
    // The drag began at tile 2, yet the files come in the order of the tiles, newest first.
    EXPECT_EQ(filesOf(drag), (QStringList{tiles[0]->entry()->path, tiles[2]->entry()->path}));
    EXPECT_TRUE(drag->mimeData()->hasFormat(QStringLiteral("text/uri-list")));
    // Offering a move would let the receiving program take the files out of the history.
    EXPECT_EQ(drag->supportedActions(), Qt::CopyAction);
    EXPECT_EQ(controller.selection().size(), 2u) << "the drag keeps the selection";
    // Carries out pending deletions, as no event loop runs here. `drag` may be gone afterwards, so
    // it is not used again until it gets a new value.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    drag = dragFrom(tiles[1]);
    ASSERT_TRUE(drag);
    EXPECT_EQ(filesOf(drag), QStringList{tiles[1]->entry()->path}) << "a tile outside the selection goes alone";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // An opening would only be queued at first, so the queue is drained before `opened` is checked
    // to be empty.
    fake.mainQueue.drain();
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(store.entries().size(), 3u) << "the history keeps its files";
}

TEST_F(HistoryWindowUI, AClickOnATileOpensIt)
{
    place(3);
    showAndWaitForThumbnails();
    HistoryItemView* second = controller.grid()->tiles()[1];
    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(100, 70));
    // The click only queues the opening; the callback runs here.
    fake.mainQueue.drain();
    EXPECT_EQ(opened, std::vector<QString>{second->entry()->path});
    EXPECT_TRUE(controller.window()->isVisible()) << "the window stays open";
}

TEST_F(HistoryWindowUI, AFileThatCannotBeDecodedGetsAnEmptyTile)
{
    place(1);
    // Its name says 11:00 and the valid capture's says 10:00, so the broken file gets the first
    // tile.
    QFile broken(QDir(store.directory()).filePath(QStringLiteral("2025-03-03 11-00-00-000.png")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // A correct PNG signature followed by plain text: it starts like a PNG and fails only when
    // decoded.
    broken.write("\x89PNG\r\n\x1a\n and nothing more");
    broken.close();
    int answered = 0;
    // Connected before the showing so that no answer is missed. The signal is counted because a
    // failed decoding also answers but leaves the thumbnail null, so waiting for pictures would
    // never end.
    QObject::connect(&controller, &HistoryWindowController::thumbnailSet, [&] { ++answered; });
    test::showHistory(controller, fake);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered == 2; }));
    const auto& tiles = controller.grid()->tiles();
    EXPECT_TRUE(tiles[0]->thumbnail().isNull()) << "the broken one is the newest";
    EXPECT_FALSE(tiles[1]->thumbnail().isNull());
}

// A long history is laid out over several turns of the event loop. Whatever
// happens meanwhile, the grid ends with every capture once, newest first, in
// its place; a refresh that starts meanwhile (here a deletion) takes over.
TEST_F(HistoryWindowUI, TilesLaidOutOverTurnsEndInOrderAndAll)
{
    place(30);
    // The spy has to exist before the window is shown, or it could miss the first signal.
    QSignalSpy laidOut(&controller, &HistoryWindowController::reloaded);
    controller.showWindow();
    // Runs what is queued for the main thread but not Qt's event loop, so the later turns of the
    // layout are still to come.
    fake.mainQueue.drain();
    const auto& tiles = controller.grid()->tiles();
    ASSERT_LT(tiles.size(), 30u) << "more than one turn's worth";
    // 30 captures in three columns make ten rows: 28 + 1500 + 108 = 1636 points. The full height
    // is reserved while tiles are still missing.
    const int tenRows = 2 * 14 + 10 * 150 + 9 * 12; // three columns
    EXPECT_EQ(controller.grid()->heightForWidth(controller.grid()->width()), tenRows) << "room for all at once";
    const QString newest = store.entries().front().path;
    // Deletes a capture while the layout is half done. The refresh this starts has to replace the
    // one under way, or captures could appear twice or out of order.
    controller.remove(*tiles.front()->entry());
    ASSERT_FALSE(QFile::exists(newest));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return std::all_of(tiles.begin(), tiles.end(), [](HistoryItemView* t) { return !t->thumbnail().isNull(); });
    }));
    QTest::qWait(50); // a stale turn, had one been left, would run by now
    const std::vector<CaptureHistoryStore::Entry> listed = store.entries();
    ASSERT_EQ(tiles.size(), listed.size());
    // The places are computed afresh for the final count and compared with where the tiles really
    // are.
    const std::vector<QRect> frames = HistoryGridView::frames(controller.grid()->width(), int(listed.size()));
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        EXPECT_EQ(tiles[i]->entry()->path, listed[i].path) << i;
        EXPECT_EQ(tiles[i]->geometry(), frames[i]) << i;
        EXPECT_TRUE(tiles[i]->isVisible()) << i;
    }
    // 29 captures still need ten rows, the last with two tiles, so the height is the same as for
    // 30.
    EXPECT_EQ(controller.grid()->height(), tenRows);
    EXPECT_EQ(controller.footerLabel()->text().left(12), QStringLiteral("29 captures "));
    // A lower bound only, as the interrupted refresh need not report that it finished.
    EXPECT_GE(laidOut.count(), 1);
}

// A capture deleted while its thumbnail is on its way: the tile that now shows
// the next capture keeps that one's picture, not the late answer.
TEST_F(HistoryWindowUI, ALateThumbnailOfADeletedCaptureIsDropped)
{
    place(2, 0xFF2255CCu);
    // The two colours tell the captures apart: only the one about to be deleted is red.
    place(1, 0xFFCC2233u); // the newest, red
    controller.showWindow();
    fake.mainQueue.drain(); // the thumbnails are asked for; no answer is delivered before the loop runs
    HistoryItemView* first = controller.grid()->tiles().front();
    // The tile now passes to the next capture while the red thumbnail asked for it may still
    // arrive.
    controller.remove(*first->entry());
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto& tiles = controller.grid()->tiles();
        return std::all_of(tiles.begin(), tiles.end(), [](HistoryItemView* t) { return !t->thumbnail().isNull(); });
    }));
    // Gives a late answer time to arrive after all tiles have a picture, since it could otherwise
    // overwrite one unseen.
    QTest::qWait(50);
    ASSERT_EQ(controller.grid()->tiles().size(), 2u);
    EXPECT_EQ(controller.grid()->tiles().front(), first) << "the tile is reused";
    const QImage& picture = first->thumbnail();
    // The middle pixel must be the blue of the older captures. Red, 0xCC2233, would mean that the
    // late thumbnail was put into the reused tile.
    EXPECT_EQ(picture.pixel(picture.width() / 2, picture.height() / 2) & 0xFFFFFF, 0x2255CCu);
}
