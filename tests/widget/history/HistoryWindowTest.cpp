#include "history/HistoryGridView.h"
#include "history/HistoryItemView.h"
#include "history/HistoryWindowController.h"

#include "codec/Png.h"
#include "support/FakePlatform.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstring>

using namespace quorvel;

namespace {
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
            const QDateTime when(QDate(2025, 3, 3), QTime(10, placed++, 0), QTimeZone::utc());
            QFile f(QDir(store.directory()).filePath(CaptureHistoryStore::fileName(when) + QStringLiteral(".png")));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(solidPng(640, 360, colour));
        }
    }
    void showAndWaitForThumbnails()
    {
        controller.showWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.window()));
        const auto& tiles = controller.grid()->tiles();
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

    QTemporaryDir tmp;
    CaptureHistoryStore store{tmp.filePath(QStringLiteral("History"))};
    test::FakePlatform fake;
    int placed = 0;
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
    controller.showWindow();
    EXPECT_EQ(controller.grid()->tiles().size(), 2u);
    window->close();
    EXPECT_FALSE(window->isVisible());
    place(1);
    controller.showWindow();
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
    EXPECT_EQ(HistoryGridView::columnsFor(width720), 3);
    EXPECT_EQ(frames[0], QRect(14, 14, 200, 150));
    EXPECT_EQ(frames[2].right() + 1, width720 - 14) << "the last column ends at the inset";
    EXPECT_EQ(frames[3].topLeft(), QPoint(14, 14 + 150 + 12));
    EXPECT_EQ(frames[6].topLeft(), QPoint(14, 14 + 2 * (150 + 12)));
    EXPECT_GE(frames[1].left() - frames[0].right() - 1, 12);
    EXPECT_EQ(controller.grid()->height(), 14 + 3 * 150 + 2 * 12 + 14) << "three rows, taller than the window: scrolled";

    controller.window()->resize(1000, 480);
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.grid()->width() > 900; }));
    frames = tileFrames();
    EXPECT_EQ(HistoryGridView::columnsFor(controller.grid()->width()), 4);
    EXPECT_EQ(frames[3].right() + 1, controller.grid()->width() - 14);
    EXPECT_EQ(frames[4].topLeft(), QPoint(14, 176));

    // The thumbnail is drawn whole inside its tile: the capture's colour in the middle,
    // the tile's own background above and below the 16:9 image.
    const QImage shot = controller.grid()->tiles()[0]->grab().toImage();
    const QRect area = controller.grid()->tiles()[0]->thumbnailArea();
    EXPECT_EQ(shot.pixel(area.center()) & 0xFFFFFF, 0xCC2233u);
    EXPECT_NE(shot.pixel(area.center().x(), area.top()) & 0xFFFFFF, 0xCC2233u) << "aspect kept: no stretching";
}

TEST_F(HistoryWindowUI, WithoutCapturesOnlyTheEmptyTextShows)
{
    controller.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.window()));
    EXPECT_TRUE(controller.emptyLabel()->isVisible());
    EXPECT_TRUE(controller.emptyLabel()->text().startsWith(QStringLiteral("No captures yet.\n\nEvery screenshot")));
    EXPECT_FALSE(controller.grid()->isVisible());
    EXPECT_EQ(controller.footerLabel()->text(), QStringLiteral("Captures are kept here automatically \u2014 the last 60."));

    // Deleting the last capture goes back to the empty state at once.
    place(1);
    controller.showWindow();
    EXPECT_FALSE(controller.emptyLabel()->isVisible());
    EXPECT_TRUE(controller.grid()->isVisible());
    controller.remove(*controller.grid()->tiles().front()->entry());
    EXPECT_TRUE(controller.emptyLabel()->isVisible());
    EXPECT_FALSE(controller.grid()->isVisible());
}

TEST_F(HistoryWindowUI, TheContextMenuOffersItsCommands)
{
    place(2);
    showAndWaitForThumbnails();
    HistoryItemView* newest = controller.grid()->tiles().front();
    const QString newestPath = newest->entry()->path;
    auto menu = newest->makeContextMenu();
    QStringList titles;
    for (QAction* a : menu->actions()) {
        titles << (a->isSeparator() ? QStringLiteral("-") : a->text());
        EXPECT_TRUE(a->shortcut().isEmpty());
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Open in Markup Editor"), QStringLiteral("Copy"),
                                   QStringLiteral("Save a Copy\u2026"), QStringLiteral("Copy Text"), QStringLiteral("-"),
                                   QStringLiteral("Delete")}));

    menu->actions()[1]->trigger();
    ASSERT_EQ(fake.pasteboard.items.size(), 1u);
    menu->actions()[0]->trigger();
    fake.mainQueue.drain();
    EXPECT_EQ(opened, std::vector<QString>{newestPath});

    menu->actions()[5]->trigger();
    EXPECT_FALSE(QFile::exists(newestPath));
    ASSERT_EQ(controller.grid()->tiles().size(), 1u);
    EXPECT_NE(controller.grid()->tiles().front()->entry()->path, newestPath);
    EXPECT_TRUE(controller.footerLabel()->text().startsWith(QStringLiteral("1 capture \u00b7")));
}

TEST_F(HistoryWindowUI, AClickOnATileOpensIt)
{
    place(3);
    showAndWaitForThumbnails();
    HistoryItemView* second = controller.grid()->tiles()[1];
    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(100, 70));
    fake.mainQueue.drain();
    EXPECT_EQ(opened, std::vector<QString>{second->entry()->path});
    EXPECT_TRUE(controller.window()->isVisible()) << "the window stays open";
}

TEST_F(HistoryWindowUI, AFileThatCannotBeDecodedGetsAnEmptyTile)
{
    place(1);
    QFile broken(QDir(store.directory()).filePath(QStringLiteral("2025-03-03 11-00-00-000.png")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("\x89PNG\r\n\x1a\n and nothing more");
    broken.close();
    int answered = 0;
    QObject::connect(&controller, &HistoryWindowController::thumbnailSet, [&] { ++answered; });
    controller.showWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered == 2; }));
    const auto& tiles = controller.grid()->tiles();
    EXPECT_TRUE(tiles[0]->thumbnail().isNull()) << "the broken one is the newest";
    EXPECT_FALSE(tiles[1]->thumbnail().isNull());
}
