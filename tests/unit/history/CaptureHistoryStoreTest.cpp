/*
 * Runs CaptureHistoryStore against a real temporary folder, where a capture is a PNG file named by
 * its UTC time and may have companion files beside it. The tests cover naming, order, the limits
 * on count and total size, removal, companions and the clearing of leftovers. They mostly put
 * files into the folder directly and then ask the store what it lists, or look at what it left on
 * disk. The fixture's store exists before those files do, so a test of the cleaning done at
 * construction makes a second store over the same folder.
 */
#include "history/CaptureHistoryStore.h"

#include "codec/Png.h"
#include "support/FakeStandardPaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

using namespace quorvel;

namespace {
constexpr qint64 MiB = 1024 * 1024;

class HistoryStore : public ::testing::Test {
protected:
    // The same path that the store below is given. Nothing here creates the folder, so a test that
    // writes files without place() or add() has to make it first.
    QString dir() const { return tmp.filePath(QStringLiteral("History")); }
    // Times differ by minute and millisecond only, which is enough for distinct file names: at(7)
    // is 14:07:09.000 UTC and gives "2025-03-03 14-07-09-000". The minute must stay within 0 to
    // 59, or the QTime is invalid.
    QDateTime at(int minute, int ms = 0) const
    {
        return QDateTime(QDate(2025, 3, 3), QTime(14, minute, 9, ms), QTimeZone::utc());
    }
    // A capture file of the given size, made sparse so that large sizes cost nothing.
    void place(const QDateTime& when, qint64 bytes, const QString& suffix = QStringLiteral(".png"))
    {
        // QFile does not create missing parent folders, so the first placed file would fail to
        // open without this.
        QDir().mkpath(dir());
        QFile f(QDir(dir()).filePath(CaptureHistoryStore::fileName(when) + suffix));
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(bytes));
    }
    ScaledImage capture(double scale = 1.0) const
    {
        Image img = Image::create(6, 4);
        img.mutableRow(0)[0] = 9;
        return {img, scale, nullptr};
    }
    // Must be declared before the store, whose initializer asks it for a path. It is then also
    // destroyed after the store, and the folder goes with it.
    QTemporaryDir tmp;
    CaptureHistoryStore store{tmp.filePath(QStringLiteral("History"))};
};
} // namespace

TEST_F(HistoryStore, NamesAreUtcTimes)
{
    // 23:30 at five hours behind UTC is 04:30 of the next day in UTC, so both the date and the
    // hour in the name have to change.
    const QDateTime local(QDate(2025, 3, 3), QTime(23, 30, 0, 5), QTimeZone(-5 * 3600));
    const auto path = store.add(capture(), local);
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->endsWith(QStringLiteral("/History/2025-03-04 04-30-00-005.png"))) << path->toStdString();
    const auto kept = store.entries();
    ASSERT_EQ(kept.size(), 1u);
    // QDateTime compares instants, so an entry read back in UTC equals the local time it was added
    // with.
    EXPECT_EQ(kept[0].date, local);
    EXPECT_GT(kept[0].bytes, 0);
}

TEST_F(HistoryStore, DensityReadsBackAsTheScale)
{
    for (double scale : {1.0, 2.0, 3.0}) {
        // The scale doubles as the minute, which gives each of the three captures a name of its
        // own.
        const auto path = store.add(capture(scale), at(int(scale)));
        ASSERT_TRUE(path);
        QFile f(*path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // PNG stores density as a whole number of pixels per metre. The exact comparison demands
        // that decoding gets back to 1, 2 or 3 and not to a value close by.
        EXPECT_EQ(Png::decode(f.readAll())->scale, scale);
    }
}

TEST_F(HistoryStore, KeepsTheBytesItIsGiven)
{
    ScaledImage c = capture();
    // Encoded at 2.0 although the capture says 1.0. A store that encoded the image again would
    // write another density and fail the comparison of bytes.
    c.png = std::make_shared<const QByteArray>(*Png::encode(c.image, 2.0));
    const auto path = store.add(c, at(0));
    QFile f(*path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), *c.png);
    // Hidden files are listed too, because the temporary ones begin with a dot.
    EXPECT_TRUE(QDir(dir()).entryList(QDir::Hidden | QDir::Files).size() == 1) << "no temporary file left";
}

TEST_F(HistoryStore, TheSixtyFirstCaptureDropsTheOldest)
{
    // Sixty tiny files at minutes 0 to 59 fill the history without nearing the size limit. The one
    // added at 59 minutes and 500 ms is the newest, so at(0) has to go and at(1) becomes the last.
    for (int i = 0; i < 60; ++i)
        place(at(i), 10);
    ASSERT_TRUE(store.add(capture(), at(59, 500)));
    const auto kept = store.entries();
    ASSERT_EQ(kept.size(), 60u);
    EXPECT_EQ(kept.front().date, at(59, 500));
    EXPECT_EQ(kept.back().date, at(1)) << "exactly the oldest one went";
}

struct SizeCase {
    // Becomes part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores.
    const char* name;
    std::vector<qint64> olderMiB; // oldest first
    // In bytes, unlike the older sizes, so that a case can pass the limit by a single byte.
    qint64 newBytes;
    std::size_t expectedLeft;
};

class HistorySizeLimit : public HistoryStore, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(HistorySizeLimit, OldestGoUntilTheSumFits)
{
    const SizeCase& c = GetParam();
    for (std::size_t i = 0; i < c.olderMiB.size(); ++i)
        place(at(int(i)), c.olderMiB[i] * MiB);
    // 59 minutes and 999 ms is later than the minutes counted up from 0 above, so this file is the
    // newest in each case.
    place(at(59, 999), c.newBytes);
    store.prune();
    const auto kept = store.entries();
    EXPECT_EQ(kept.size(), c.expectedLeft);
    EXPECT_EQ(kept.front().date, at(59, 999)) << "the newest always stays";
}

// The cases pin the limit at 300 MiB inclusive. Three of 100 stay, and one byte more costs the
// oldest. 50 + 50 + 50 + 100 + 200 makes 450, so the three of 50 go and two files remain. 301 MiB
// alone is over the limit but stays, since the newest is never dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, HistorySizeLimit,
    ::testing::Values(SizeCase{"exactlyAtTheLimit", {100, 100}, 100 * MiB, 3},
                      SizeCase{"oneByteOver", {100, 100}, 100 * MiB + 1, 2},
                      SizeCase{"severalGo", {50, 50, 50, 100}, 200 * MiB, 2},
                      SizeCase{"oneHugeCaptureStaysAlone", {1, 2, 3}, 301 * MiB, 1}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(HistoryStore, OnlyParsablePngFilesAreEntries)
{
    // The suffix counts in either case, so this one is expected among the entries.
    place(at(1), 10, QStringLiteral(".PNG"));
    place(at(2), 10);
    QDir().mkpath(dir() + QStringLiteral("/sub"));
    // Each name breaks one rule: a leading dot, no time and no PNG suffix, no time, another
    // suffix, a month 13, and a place in a subfolder.
    for (const char* name : {".2025-03-03 14-03-09-000.png", "notes.txt", "garbage.png", "2025-03-03 14-04-09-000.jpg",
                             "2025-13-03 14-04-09-000.png", "sub/2025-03-03 14-05-09-000.png"}) {
        QFile f(QDir(dir()).filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    const auto kept = store.entries();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].date, at(2));
    EXPECT_EQ(kept[1].date, at(1));
    store.removeAll();
    EXPECT_TRUE(store.entries().empty());
    // Six stray files were written, but the one in the subfolder does not show in this listing.
    EXPECT_EQ(QDir(dir()).entryList(QDir::Files | QDir::Hidden).size(), 5) << "other files stay";
    EXPECT_TRUE(QFile::exists(dir() + QStringLiteral("/sub/2025-03-03 14-05-09-000.png")));
}

TEST_F(HistoryStore, SortsByTheTimeInTheNameNotTheFileTime)
{
    // Created in the order 5, 1, 3, so neither the order of creation nor its reverse gives the
    // expected 5, 3, 1.
    place(at(5), 1);
    place(at(1), 1);
    place(at(3), 1);
    const auto kept = store.entries();
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].date, at(5));
    EXPECT_EQ(kept[2].date, at(1));
    store.remove(kept[1]);
    EXPECT_EQ(store.entries().size(), 2u);
}

TEST_F(HistoryStore, ACorruptFileIsListedAndReadsAsNothing)
{
    place(at(0), 0);
    QFile f(QDir(dir()).filePath(CaptureHistoryStore::fileName(at(0)) + QStringLiteral(".png")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The length is given because the literal contains zero bytes, at which a plain conversion
    // would stop. Sixteen is the 8 byte signature, 4 bytes of chunk length and the 4 letters of
    // IHDR.
    f.write(QByteArray("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16));
    f.close();
    const auto kept = store.entries();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].bytes, 16);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(Png::decode(f.readAll()));
}

TEST_F(HistoryStore, NoFolderMeansNoHistory)
{
    test::FakeStandardPaths paths;
    paths.root = tmp.path();
    QDir().mkpath(tmp.filePath(QStringLiteral("support")));
    EXPECT_EQ(CaptureHistoryStore::defaultDirectory(paths), tmp.filePath(QStringLiteral("support/History")));
    // A plain file now takes the name the folder needs, so the folder cannot be created.
    QFile blocker(tmp.filePath(QStringLiteral("support/History")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(CaptureHistoryStore::defaultDirectory(paths)) << "a file where the folder must be";
    paths.supportAvailable = false;
    EXPECT_FALSE(CaptureHistoryStore::defaultDirectory(paths));

    // Constructing a store over a path that is a file must not fail; adding then gives no path and
    // the list is empty.
    CaptureHistoryStore blocked(tmp.filePath(QStringLiteral("support/History")));
    EXPECT_FALSE(blocked.add(capture(), at(0)));
    EXPECT_TRUE(blocked.entries().empty());
}

TEST_F(HistoryStore, OnlyItsOwnSettledLeftoversGoAtStart)
{
    QDir().mkpath(dir());
    // An hour back is old enough to count as settled. A file written just now may belong to a
    // write still going on and has to stay.
    const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(-3600);
    struct Case {
        const char* name;
        bool old;
        bool removed;
    } cases[] = {
        {".2025-03-03 14-03-09-000.png.Ab12Cd", true, true},   // a crashed write
        {".2025-03-03 14-03-09-001.png.Xy34Zw", false, false}, // perhaps still being written
        {".2025-03-03 14-03-09-000.png", true, false},         // hidden, but no temporary
        {".notes.txt.Ab12Cd", true, false},                    // not a history name
        {".2025-13-03 14-03-09-000.png.Ab12Cd", true, false},
        {"2025-03-03 14-03-09-000.png.Ab12Cd", true, false},   // not hidden
    };
    for (const Case& c : cases) {
        QFile f(QDir(dir()).filePath(QString::fromUtf8(c.name)));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.write("partial");
        // Data still in the buffer would be written on close and set the modification time to now,
        // undoing the change below.
        f.flush();
        if (c.old) {
            ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
        }
    }
    // The cleaning happens during construction, so the files have to be in place before this line.
    CaptureHistoryStore restarted(dir());
    for (const Case& c : cases)
        EXPECT_EQ(QFile::exists(QDir(dir()).filePath(QString::fromUtf8(c.name))), !c.removed) << c.name;
}

TEST_F(HistoryStore, ARemovalSaysWhatResisted)
{
    place(at(1), 10);
    const auto kept = store.entries();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(store.remove(kept[0]).ok());
    EXPECT_TRUE(store.remove(kept[0]).ok()) << "a file already gone is removed";

    // A folder where a capture was: no permission bit stops the superuser, this does.
    const QString folder = dir() + QStringLiteral("/2025-03-03 14-07-09-000.png");
    // The inner folder keeps the outer one from being empty, so removing it as an empty folder
    // fails as well.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/inside")));
    const Status failed = store.remove(CaptureHistoryStore::Entry{folder, at(7), 0});
    ASSERT_FALSE(failed.ok());
    // The message has to name the file that stayed.
    EXPECT_NE(failed.error().description.find("2025-03-03 14-07-09-000.png"), std::string::npos)
        << failed.error().description;
}

// What the folder holds around two captures, one with every kind of companion,
// and what of it is left after a start, the removal of the first capture and
// Clear History, in that order.
TEST_F(HistoryStore, CompanionsLiveAndGoWithTheirCapture)
{
    QDir().mkpath(dir());
    const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(-3600);
    // The three middle columns say whether the file exists after each step. The last one says
    // whether its time is set back an hour, which all rows but one want.
    struct Row {
        const char* name;
        bool afterStart, afterRemove, afterClear;
        bool old = true;
    } rows[] = {
        {"2025-03-03 14-01-09-000.png", true, false, false},
        {"2025-03-03 14-01-09-000.thumb.png", true, false, false},
        {"2025-03-03 14-01-09-000.text.json", true, false, false},
        {"2025-03-03 14-01-09-000.marks.json", true, false, false},
        {"2025-03-03 14-02-09-000.PNG", true, true, false},
        {"2025-03-03 14-02-09-000.thumb.png", true, true, false},      // of the upper-case one
        {"2025-03-03 14-09-09-000.thumb.png", false, false, false},    // its capture is gone
        {"2025-03-03 14-09-09-000.marks.json", false, false, false},
        {".2025-03-03 14-02-09-000.thumb.png.Ab12Cd", false, false, false}, // a crashed write
        {".2025-03-03 14-02-09-000.marks.json.Ab12Cd", true, true, true, false}, // perhaps still being written
        {"2025-03-03 14-01-09-000.thumb.jpg", true, true, true},       // kinds of no one's
        {"2025-03-03 14-01-09-000.notes.json", true, true, true},
        {"2025-03-03 14-01-09-000.THUMB.PNG", true, true, true},
        {"2025-03-03 14-01-09-000.png.thumb.png", true, true, true},
        {"x.thumb.png", true, true, true},
        {".2025-03-03 14-01-09-000.thumb.png", true, true, true},      // hidden, no temporary
    };
    for (const Row& r : rows) {
        QFile f(QDir(dir()).filePath(QString::fromUtf8(r.name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Five bytes in every file, so the sums below show how many files were counted for an
        // entry.
        f.write("12345");
        f.flush();
        if (r.old) {
            ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
        }
    }
    // Takes a pointer to one of the columns and checks all rows against it, so a file that
    // vanished too early or too late is named with its step.
    const auto expect = [&](bool Row::*column, const char* step) {
        for (const Row& r : rows)
            EXPECT_EQ(QFile::exists(QDir(dir()).filePath(QString::fromUtf8(r.name))), r.*column)
                << step << ": " << r.name;
    };

    CaptureHistoryStore restarted(dir());
    expect(&Row::afterStart, "start");
    const auto kept = restarted.entries();
    ASSERT_EQ(kept.size(), 2u) << "companions are no entries";
    // Entry 0 is the newer capture of 14:02. The unfinished marks file beside it is still in the
    // folder but is not part of the sum.
    EXPECT_EQ(kept[0].bytes, 2 * 5) << "the capture and its thumbnail";
    // The capture of 14:01 with its thumbnail, text and marks.
    EXPECT_EQ(kept[1].bytes, 4 * 5);

    EXPECT_TRUE(restarted.remove(kept[1]).ok());
    expect(&Row::afterRemove, "remove");
    EXPECT_TRUE(restarted.removeAll().ok());
    expect(&Row::afterClear, "clear");
}

TEST_F(HistoryStore, ACompanionCountsTowardsTheLimitAndGoesWithItsCapture)
{
    place(at(0), 100 * MiB);
    place(at(1), 100 * MiB);
    place(at(2), 100 * MiB);
    store.prune();
    ASSERT_EQ(store.entries().size(), 3u) << "exactly at the limit";
    // Entries come newest first, so back() is the oldest, the one that goes next.
    const QString thumb = CaptureHistoryStore::companionPath(store.entries().back().path, QStringLiteral("thumb.png"));
    QFile f(thumb);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // One byte beside the oldest capture brings the sum to 300 MiB + 1, so only a count that
    // includes companions drops anything.
    f.write("x");
    f.close();
    store.prune();
    EXPECT_EQ(store.entries().size(), 2u);
    EXPECT_FALSE(QFile::exists(thumb));
}

TEST_F(HistoryStore, ACaptureThatResistsKeepsItsCompanions)
{
    // A folder where a capture was: no permission bit stops the superuser, this does.
    const QString folder = dir() + QStringLiteral("/2025-03-03 14-07-09-000.png");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/inside")));
    const QString marks = CaptureHistoryStore::companionPath(folder, QStringLiteral("marks.json"));
    QFile f(marks);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // A removal that deleted the companions before trying the capture would lose the marks here,
    // while the capture itself stayed.
    EXPECT_FALSE(store.remove(CaptureHistoryStore::Entry{folder, at(7), 0}).ok());
    EXPECT_TRUE(QFile::exists(marks));
}

// A companion is outside input: only a plain file of a sane size is read.
TEST_F(HistoryStore, OnlyAPlainCompanionOfASaneSizeIsRead)
{
    QDir().mkpath(dir());
    const QString entry = QDir(dir()).filePath(QStringLiteral("2025-03-03 14-01-09-000.png"));
    const QString path = CaptureHistoryStore::companionPath(entry, QStringLiteral("text.json"));
    const QString elsewhere = tmp.filePath(QStringLiteral("secret"));
    QFile secret(elsewhere);
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("secret");
    secret.close();
    struct Case {
        const char* name;
        std::function<void()> make;
        // No value means the file was refused or is not there, which differs from a companion that
        // is read and empty.
        std::optional<QByteArray> read;
    } cases[] = {
        {"missing", [] {}, std::nullopt},
        {"plain", [&] {
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("{}");
         }, QByteArray("{}")},
        {"tooLarge", [&] {
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             // One byte more than the 16 that the call below allows.
             f.write(QByteArray(17, 'x'));
         }, std::nullopt},
        {"link", [&] { ASSERT_TRUE(QFile::link(elsewhere, path)); }, std::nullopt},
        {"pipe", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); }, std::nullopt},
        {"folder", [&] { ASSERT_TRUE(QDir().mkdir(path)); }, std::nullopt},
    };
    for (const Case& c : cases) {
        // Clears what the case before left. The first call deletes a file, a pipe or the link
        // itself but not its target, the second an empty folder; whichever does not apply just
        // returns false.
        QFile::remove(path);
        QDir().rmdir(path);
        c.make();
        // Opening a pipe that has no writer normally blocks, so a reader that took no care of the
        // kind of file could hang here instead of failing.
        EXPECT_EQ(CaptureHistoryStore::readCompanion(entry, QStringLiteral("text.json"), 16), c.read) << c.name;
    }
}
