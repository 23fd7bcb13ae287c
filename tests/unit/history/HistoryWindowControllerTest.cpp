/*
 * Drives HistoryWindowController over real files in a temporary folder and a fake platform. Tests
 * place files, call an action such as open, copy or save, and then look at the folder, the fake's
 * alerts and clipboard, or what the callbacks recorded. The controller lists files only as of its
 * last reload, so tests that need its list reload after placing them. Opening delivers its result
 * through the fake main queue, which has to be drained before the result is checked.
 */
#include "history/HistoryWindowController.h"
#include "history/ThumbnailLoader.h"

#include "codec/Png.h"
#include "support/FakePlatform.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace quorvel;
using Entry = CaptureHistoryStore::Entry;

namespace {
QByteArray pngWithScale(int w, int h, double scale)
{
    Image img = Image::create(w, h);
    img.mutableRow(0)[0] = 200;
    return *Png::encode(img, scale);
}

// Our own PNG with its pHYs chunk taken out.
QByteArray pngWithoutDensity(int w, int h)
{
    QByteArray png = pngWithScale(w, h, 2.0);
    // The search finds the chunk's type, and the chunk begins with its length 4 bytes earlier. If
    // there is no such chunk, the result is -1 - 4 = -5, which the check below reports.
    const qsizetype at = png.indexOf("pHYs") - 4;
    EXPECT_GT(at, 0);
    // A whole chunk goes: 4 bytes of length, 4 of type, 9 of data and 4 of checksum, 21 in all.
    // The chunks around it stay intact, since each carries its own checksum.
    return png.remove(at, 4 + 4 + 9 + 4);
}

class HistoryWindow : public ::testing::Test {
protected:
    // The expected texts use a decimal point, which many locales would write as a comma.
    HistoryWindow() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // The default locale belongs to the whole process, so tests that run later would otherwise
    // inherit this one.
    ~HistoryWindow() override { QLocale::setDefault(QLocale::system()); }

    QString dir() const { return tmp.filePath(QStringLiteral("History")); }
    // A given name replaces the one made from the time, and the minute then has no effect. Returns
    // the full path of the file.
    QString place(int minute, const QByteArray& bytes, const QString& name = {})
    {
        QDir().mkpath(dir());
        const QDateTime when(QDate(2025, 3, 3), QTime(14, minute, 9), QTimeZone::utc());
        const QString path = QDir(dir()).filePath(
            name.isEmpty() ? CaptureHistoryStore::fileName(when) + QStringLiteral(".png") : name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Gives empty bytes for a file that cannot be opened, so a comparison with a real PNG fails on
    // a missing file as well.
    static QByteArray contents(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir tmp;
    CaptureHistoryStore store{tmp.filePath(QStringLiteral("History"))};
    test::FakePlatform fake;
    std::vector<std::pair<ScaledImage, QString>> opened;
    // The answer to the question where to save; no value stands for a cancelled dialog.
    std::optional<QString> destination;
    std::vector<QString> suggested;
    // Declared last, so it is destroyed first, while the store, the fake platform and the members
    // its callbacks use still exist.
    HistoryWindowController controller{store, fake.platform,
                                       HistoryWindowController::Callbacks{
                                           [this](const ScaledImage& image, const QString& file) {
                                               opened.emplace_back(image, file);
                                           },
                                           [this](const QString& name) {
                                               suggested.push_back(name);
                                               return destination;
                                           }}};
};

// The count must be at least 1, because it divides the total and the first entry is accessed.
std::vector<Entry> entriesOf(int count, qint64 totalBytes)
{
    std::vector<Entry> list(static_cast<std::size_t>(count));
    for (auto& e : list)
        e.bytes = totalBytes / count;
    // The remainder goes to the first entry, so the sizes add up to exactly the total.
    list.front().bytes += totalBytes % count;
    return list;
}
} // namespace

TEST_F(HistoryWindow, FooterCountsCapturesAndTheirSize)
{
    EXPECT_EQ(HistoryWindowController::footerText({}),
              QStringLiteral("Captures are kept here automatically \u2014 the last 60."));
    EXPECT_EQ(HistoryWindowController::footerText(entriesOf(1, 1500)),
              QStringLiteral("1 capture \u00b7 2 KB \u00b7 kept on this computer only"));
    EXPECT_EQ(HistoryWindowController::footerText(entriesOf(12, 4'200'000)),
              QStringLiteral("12 captures \u00b7 4.2 MB \u00b7 kept on this computer only"));
}

TEST_F(HistoryWindow, SizesInDecimalUnits)
{
    // Kilobytes are shown whole, megabytes with at most one decimal and gigabytes with two.
    // 999,499 bytes round to 999 KB, but 999,500 would round to 1000 KB and so move up to 1 MB.
    // 4,250,000 shows that a half goes up, to 4.3, and 4,000,000 that a zero decimal is dropped.
    const std::pair<qint64, const char*> cases[] = {
        {0, "Zero KB"},        {1, "1 byte"},        {999, "999 bytes"},      {1000, "1 KB"},
        {999'499, "999 KB"},   {999'500, "1 MB"},    {4'000'000, "4 MB"},     {4'250'000, "4.3 MB"},
        {12'345'678, "12.3 MB"}, {1'234'567'890, "1.23 GB"}, {314'572'800, "314.6 MB"}};
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(HistoryWindowController::byteCountText(bytes), QString::fromUtf8(text)) << bytes;
}

TEST_F(HistoryWindow, ClearConfirmationNamesTheCount)
{
    const Alert one = HistoryWindowController::clearConfirmation(1);
    EXPECT_EQ(one.messageText, QStringLiteral("Clear capture history?"));
    EXPECT_EQ(one.informativeText, QStringLiteral("This deletes the 1 capture kept inside Quorvel. Screenshots you "
                                                  "already saved to your own folder are not touched."));
    // The order matters, since an answer names a button by its position: the first one clears.
    EXPECT_EQ(one.buttons, (QStringList{QStringLiteral("Clear"), QStringLiteral("Cancel")}));
    EXPECT_EQ(HistoryWindowController::clearConfirmation(12).informativeText,
              QStringLiteral("This deletes the 12 captures kept inside Quorvel. Screenshots you already saved to "
                             "your own folder are not touched."));
}

TEST_F(HistoryWindow, ClearRemovesOnlyListedCapturesAndOnlyWhenConfirmed)
{
    controller.clearAll();
    EXPECT_TRUE(fake.alerts.shown.empty()) << "nothing to clear asks nothing";

    place(1, pngWithScale(4, 4, 1));
    place(2, pngWithScale(4, 4, 1));
    // One stray has the suffix but no time in its name, the other a time but not the suffix.
    // Neither is listed, so neither may be deleted.
    const QString stray = place(3, "not a capture", QStringLiteral("notes.png"));
    const QString other = place(4, "text", QStringLiteral("2025-03-03 14-04-09-000.txt"));
    // The files were placed after the controller was made, so its list does not have them yet.
    controller.reload();
    ASSERT_EQ(controller.entries().size(), 2u);

    // Answers count up from the first button, so one more is the second.
    fake.alerts.answers = {ModalResponse::alertFirstButtonReturn + 1}; // Cancel
    controller.clearAll();
    EXPECT_EQ(store.entries().size(), 2u);
    ASSERT_EQ(fake.alerts.shown.size(), 1u);
    EXPECT_EQ(fake.alerts.shown[0].informativeText, HistoryWindowController::clearConfirmation(2).informativeText);

    controller.clearAll(); // the script is empty: "Clear"
    EXPECT_TRUE(store.entries().empty());
    EXPECT_TRUE(controller.entries().empty());
    EXPECT_TRUE(QFile::exists(stray));
    EXPECT_TRUE(QFile::exists(other));
    EXPECT_EQ(controller.footerLabel()->text(), HistoryWindowController::footerText({}));
}

TEST_F(HistoryWindow, DeleteRemovesOnlyAFileTheStoreLists)
{
    const QString kept = place(1, pngWithScale(4, 4, 1));
    const QString gone = place(2, pngWithScale(4, 4, 1));
    const QString stray = place(3, pngWithScale(4, 4, 1), QStringLiteral("mine.png"));
    controller.reload();

    // A real PNG in the history folder, but with a name the store does not list. An entry made by
    // hand must not be enough to delete it.
    controller.remove(Entry{stray, QDateTime::currentDateTimeUtc(), 10});
    EXPECT_TRUE(QFile::exists(stray));
    // The newest comes first, which is the capture of minute 2.
    controller.remove(controller.entries().front());
    EXPECT_FALSE(QFile::exists(gone));
    EXPECT_TRUE(QFile::exists(kept));
    ASSERT_EQ(controller.entries().size(), 1u);
    EXPECT_EQ(controller.entries().front().path, kept);
}

TEST_F(HistoryWindow, OpenTakesTheScaleFromTheDensity)
{
    // A file without a density is expected to open at scale 1.
    const struct {
        QByteArray png;
        double scale;
    } cases[] = {{pngWithScale(6, 4, 1.0), 1.0}, {pngWithScale(6, 4, 2.0), 2.0}, {pngWithoutDensity(6, 4), 1.0}};
    int minute = 0;
    for (const auto& c : cases) {
        const QString path = place(++minute, c.png);
        opened.clear();
        // Only the path is filled in, so opening must not depend on the date or the size.
        controller.open(Entry{path, {}, 0});
        fake.mainQueue.drain();
        ASSERT_EQ(opened.size(), 1u) << minute;
        EXPECT_DOUBLE_EQ(opened[0].first.scale, c.scale) << minute;
        // The width stays in pixels and is not divided by the scale.
        EXPECT_EQ(opened[0].first.image.width(), 6);
        EXPECT_EQ(opened[0].second, path);
    }
}

TEST_F(HistoryWindow, OpenOfAnUnreadableFileDoesNothing)
{
    // Begins with a proper PNG signature, so a check of the first bytes alone would let it
    // through.
    const QString broken = place(1, "\x89PNG\r\n\x1a\nbroken");
    for (const QString& path : {broken, dir() + QStringLiteral("/gone.png")}) {
        controller.open(Entry{path, {}, 0});
        fake.mainQueue.drain();
    }
    EXPECT_TRUE(opened.empty());
}

TEST_F(HistoryWindow, CopyPutsTheFilesOwnBytesOnTheClipboard)
{
    const QByteArray png = pngWithScale(5, 3, 2.0);
    controller.copy(Entry{place(1, png), {}, 0});
    ASSERT_EQ(fake.pasteboard.items.size(), 1u);
    ASSERT_EQ(fake.pasteboard.items[0].representations.size(), 1u);
    EXPECT_EQ(fake.pasteboard.items[0].representations[0].first, PasteboardType::png);
    // Compared byte for byte, density included, so the file's contents go to the clipboard as they
    // are.
    EXPECT_EQ(fake.pasteboard.items[0].representations[0].second, png);

    controller.copy(Entry{place(2, "plain text"), {}, 0});
    // Still the one write of the first copy, so the clipboard keeps what it had.
    EXPECT_EQ(fake.pasteboard.writes, 1) << "a file that is no PNG is not copied";
}

TEST_F(HistoryWindow, SaveACopyWritesTheSameBytes)
{
    const QByteArray png = pngWithScale(5, 3, 2.0);
    const QString source = place(1, png);
    const QString elsewhere = tmp.filePath(QStringLiteral("copy.png"));
    // QFile::copy refuses a name that is taken, so a file already there tests that saving replaces
    // it.
    QFile old(elsewhere);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older file of that name");
    old.close();

    destination = elsewhere;
    controller.saveCopy(Entry{source, {}, 0});
    ASSERT_EQ(suggested.size(), 1u);
    EXPECT_EQ(suggested[0], QFileInfo(source).fileName());
    EXPECT_EQ(contents(elsewhere), png);

    destination.reset(); // cancelled
    // Without the earlier copy, a file at this path could only come from the cancelled save.
    QFile::remove(elsewhere);
    controller.saveCopy(Entry{source, {}, 0});
    EXPECT_FALSE(QFile::exists(elsewhere));
}

TEST_F(HistoryWindow, SaveACopyOntoItselfKeepsTheFile)
{
    const QByteArray png = pngWithScale(7, 5, 2.0);
    const QString source = place(1, png);
    destination = source;
    // Emptying or deleting the destination before reading the source would destroy the only copy
    // here.
    controller.saveCopy(Entry{source, {}, 0});
    EXPECT_EQ(contents(source), png);
    // The same file reached by another spelling of its path.
    destination = dir() + QStringLiteral("/../History/") + QFileInfo(source).fileName();
    // The two paths differ as text, so comparing strings would not show that they are one file.
    controller.saveCopy(Entry{source, {}, 0});
    EXPECT_EQ(contents(source), png);
    ASSERT_TRUE(controller.thumbnails().waitForIdle(30000)); // it may be writing the capture's thumbnail
    EXPECT_EQ(QDir(dir()).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden), QStringList())
        << "no temporary file is left behind";
    EXPECT_EQ(store.entries().size(), 1u);
}

namespace {
TEST_F(HistoryWindow, AFailedCopyOrDeletionIsReported)
{
    const QString source = place(1, pngWithScale(5, 3, 2.0));
    // The folder does not exist, so the copy cannot be written there.
    destination = tmp.filePath(QStringLiteral("no such folder/copy.png"));
    controller.saveCopy(Entry{source, {}, 0});
    ASSERT_EQ(fake.alerts.shown.size(), 1u);
    EXPECT_EQ(fake.alerts.shown[0].messageText, QStringLiteral("Could Not Save a Copy"));
    EXPECT_FALSE(fake.alerts.shown[0].informativeText.isEmpty());

    // The destination is still the impossible one, yet the alert has to speak of reading, so the
    // source is read before anything is written.
    controller.saveCopy(Entry{tmp.filePath(QStringLiteral("gone.png")), {}, 0});
    ASSERT_EQ(fake.alerts.shown.size(), 2u) << "a capture that cannot be read";
    EXPECT_TRUE(fake.alerts.shown[1].informativeText.startsWith(QStringLiteral("The capture could not be read")));

    destination = tmp.filePath(QStringLiteral("copy.png"));
    controller.saveCopy(Entry{source, {}, 0});
    // The count stays at the two alerts from the failures above.
    EXPECT_EQ(fake.alerts.shown.size(), 2u) << "a copy that worked says nothing";
}
} // namespace
