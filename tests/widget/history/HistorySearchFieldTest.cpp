// Recent Captures' search field filters the tiles by their recognised text
// while typing, and shows under each tile the words it found.
#include "history/HistoryGridView.h"
#include "history/HistoryItemView.h"
#include "history/HistoryWindowController.h"
#include "recognition/TextDocument.h"

#include "support/FakePlatform.h"
#include "widget/history/ShowHistory.h"

#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {
// Captures are written to a temporary store first and listed when the window is shown, so a test
// calls `place` before `showHistory`.
class HistorySearchField : public ::testing::Test {
protected:
    // A small capture with a text document beside it (none when `words` is empty).
    QString place(const QStringList& words)
    {
        QDir().mkpath(store.directory());
        // `placed` serves as the minute, so each call makes a newer capture than the one before.
        // Minute 60 would not be a valid time.
        const QDateTime when(QDate(2025, 3, 3), QTime(10, placed++, 0), QTimeZone::utc());
        const QString path =
            QDir(store.directory()).filePath(CaptureHistoryStore::fileName(when) + QStringLiteral(".png"));
        QImage image(64, 40, QImage::Format_RGB32);
        image.fill(Qt::white);
        EXPECT_TRUE(image.save(path));
        if (!words.isEmpty()) {
            TextDocument doc{64, 40, {QStringLiteral("eng")}, {}, {}};
            // The boxes stand side by side in one row, which keeps the words in the order given.
            int x = 0;
            for (const QString& w : words)
                doc.words.push_back({w, QRect(x++, 0, 1, 1), 90});
            EXPECT_TRUE(doc.write(CaptureHistoryStore::companionPath(path, TextDocument::companionKind)));
        }
        return path;
    }
    std::vector<QString> shown() const
    {
        std::vector<QString> paths;
        // `isVisibleTo` asks whether the tile itself is hidden within the window, whatever the
        // state of the window on the screen. Tiles without an entry are passed over.
        for (HistoryItemView* tile : controller.grid()->tiles())
            if (tile->isVisibleTo(controller.window()) && tile->entry())
                paths.push_back(tile->entry()->path);
        return paths;
    }

    // The store lives in this folder and the controller is given the store, so the declarations
    // have to stay in this order.
    QTemporaryDir tmp;
    CaptureHistoryStore store{tmp.filePath(QStringLiteral("History"))};
    test::FakePlatform fake;
    int placed = 0;
    HistoryWindowController controller{store, fake.platform, HistoryWindowController::Callbacks{{}, {}}};
};
} // namespace

TEST_F(HistorySearchField, KeepsTheTilesWhoseTextHasEveryWordTyped)
{
    const QString cafe = place({QStringLiteral("Café"), QStringLiteral("Invoice"), QStringLiteral("4711")});
    const QString invoice = place({QStringLiteral("invoice"), QStringLiteral("overdue")});
    const QString silent = place({});
    test::showHistory(controller, fake);
    EXPECT_EQ(shown().size(), 3u);

    QTest::keyClicks(controller.searchField(), QStringLiteral("INVOICE"));
    EXPECT_EQ(shown(), (std::vector<QString>{invoice, cafe}));
    // The clicks add to what is already typed, making "INVOICE cafe". Only the first capture has
    // both words; case and the accent do not count.
    QTest::keyClicks(controller.searchField(), QStringLiteral(" cafe"));
    EXPECT_EQ(shown(), std::vector<QString>{cafe});
    // The found words come in the order of the document, not in the order typed.
    EXPECT_EQ(controller.grid()->tiles().front()->match(), QStringLiteral("Café Invoice"));

    controller.searchField()->clear();
    EXPECT_EQ(shown(), (std::vector<QString>{silent, invoice, cafe}));
    EXPECT_TRUE(controller.grid()->tiles().front()->match().isEmpty());
}

TEST_F(HistorySearchField, CopyTextPutsTheCapturesTextOnTheClipboard)
{
    place({QStringLiteral("Hello"), QStringLiteral("there")});
    place({});
    test::showHistory(controller, fake);
    const auto entries = controller.entries();
    ASSERT_EQ(entries.size(), 2u);
    // Entries are newest first, so `back()` is the capture placed first, the one with words, and
    // `front()` has none.
    controller.copyText(entries.back());
    fake.mainQueue.drain();
    EXPECT_EQ(fake.pasteboard.items.at(0).representations.at(0).second, QByteArray("Hello there"));
    controller.copyText(entries.front()); // nothing recognised yet: said, not copied
    fake.mainQueue.drain();
    EXPECT_EQ(fake.alerts.shown.size(), 1u);
}
