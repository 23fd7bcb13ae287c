/*
 * Sends small generated images through the delivery on fake platform services and checks what
 * reaches the clipboard, the save folder, the history, the preview and the alerts. deliver() hands
 * the slow work to workers, so the tests drain the fake main queue before they look at results.
 * Later steps build on a finished delivery: releaseKeptCapture() turns clipboard and edit action
 * to the copies on disk, and removeLeftovers() tidies the folder. The expected file names carry
 * one fixed time stamp, which some tests also use to put a directory in a write's way.
 */
#include "support/AppFixture.h"

#include "codec/Png.h"
#include "delivery/DeliveryPipeline.h"
#include "delivery/PreviewPresenter.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

using namespace quorvel;

namespace {
// Makes images that can be told apart: image i is 20 + i pixels wide and has i + 1 in its first
// byte, so images(3) gives widths 20, 21 and 22. The first, which counts as the main image, has
// scale 2.0 and the others 1.0. None brings a PNG, so the delivery has to encode them.
std::vector<ScaledImage> images(int count)
{
    std::vector<ScaledImage> list;
    for (int i = 0; i < count; ++i) {
        Image img = Image::create(20 + i, 10);
        img.mutableRow(0)[0] = std::uint8_t(i + 1);
        list.push_back({img, i == 0 ? 2.0 : 1.0, nullptr});
    }
    return list;
}

// Tells which image an item holds by decoding its first representation, which has to be a PNG. An
// item without representations makes at() throw.
int widthOf(const PasteboardItem& item)
{
    return Png::decode(item.representations.at(0).second)->image.width();
}
} // namespace

class Delivery : public test::AppFixture {
protected:
    QStringList written(const QString& folder) const
    {
        // Hidden files are left out, so a dot-named temporary would not be counted, and a folder
        // that does not exist gives an empty list.
        return QDir(folder).entryList(QDir::Files, QDir::Name);
    }
};

// One setting of the two clipboard switches and the folder, with the outcome for three images.
// Clipboard-only wins over a chosen folder: three items, no files. With a folder and nothing set,
// the main image is copied and all three are written; without a folder all three are copied,
// unless copying is switched off.
struct TableRow {
    const char* name;
    // An empty value leaves the preference unwritten, so the row tests the default and not an
    // explicit false.
    std::optional<bool> clipboardOnly;
    std::optional<bool> alsoCopy;
    bool folderSet;
    int clipboardItems; // -1: clipboard untouched
    int files;
};

class DeliveryTable : public Delivery, public ::testing::WithParamInterface<TableRow> {};

TEST_P(DeliveryTable, ClipboardAndFilesFollowTheSwitches)
{
    const TableRow& row = GetParam();
    if (row.clipboardOnly)
        p.defaults.setBool("copyToClipboard", *row.clipboardOnly);
    if (row.alsoCopy)
        p.defaults.setBool("alsoCopyToClipboard", *row.alsoCopy);
    // Nothing is created under the name "unset"; it merely gives written() a place to look in,
    // where it must find no files.
    const QString folder = row.folderSet ? chooseFolder() : tmp.filePath(QStringLiteral("unset"));
    app->deliver(images(3));
    p.mainQueue.drain(); // files and history are written on the workers
    if (row.clipboardItems < 0) {
        EXPECT_EQ(p.pasteboard.writes, 0);
    } else {
        // Asserted, not just expected, because the next line reads the first item.
        ASSERT_EQ(int(p.pasteboard.items.size()), row.clipboardItems);
        EXPECT_EQ(widthOf(p.pasteboard.items[0]), 20) << "the main image comes first";
    }
    EXPECT_EQ(written(folder).size(), row.files);
    EXPECT_TRUE(p.alerts.shown.empty());
    EXPECT_EQ(p.bookmarks.starts, p.bookmarks.stops) << "every access is closed again";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DeliveryTable,
    ::testing::Values(TableRow{"clipboardOnlyWithFolder", true, false, true, 3, 0},
                      TableRow{"clipboardOnlyNoFolder", true, std::nullopt, false, 3, 0},
                      TableRow{"defaultsNoFolder", std::nullopt, std::nullopt, false, 3, 0},
                      TableRow{"defaultsWithFolder", std::nullopt, std::nullopt, true, 1, 3},
                      TableRow{"noCopyNoFolder", false, false, false, -1, 0},
                      TableRow{"noCopyWithFolder", false, false, true, -1, 3}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(Delivery, FilesShareOneTimeStampAndCountFromTwo)
{
    const QString folder = chooseFolder();
    p.defaults.setBool("openAfterCapture", true);
    app->deliver(images(3));
    p.mainQueue.drain(); // files and history are written on the workers
    // In name order the unnumbered file comes last: after "042" a space sorts before a dot. So
    // expected[2] is the main image, although it is the first to be delivered.
    const QStringList expected = {QStringLiteral("Screenshot 2026-03-05 at 14.07.09.042 (2).png"),
                                  QStringLiteral("Screenshot 2026-03-05 at 14.07.09.042 (3).png"),
                                  QStringLiteral("Screenshot 2026-03-05 at 14.07.09.042.png")};
    EXPECT_EQ(written(folder), expected);
    ASSERT_EQ(p.workspace.opened.size(), 3);
    // The files are opened in delivery order, not in the name order of the listing above.
    EXPECT_TRUE(p.workspace.opened[0].endsWith(QStringLiteral("042.png")));

    // The file holds exactly the clipboard's bytes, with the image's own density.
    QFile f(QDir(folder).filePath(expected[2]));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The folder is set and no clipboard switch is, so the clipboard's one item is the main image.
    EXPECT_EQ(bytes, p.pasteboard.items[0].representations[0].second);
    EXPECT_EQ(Png::decode(bytes)->scale, 2.0);
}

TEST_F(Delivery, AnEmptyListDoesNothing)
{
    // With a folder chosen, the empty list is the one reason left for nothing to happen.
    chooseFolder();
    app->deliver({});
    p.mainQueue.drain(); // files and history are written on the workers
    EXPECT_EQ(p.pasteboard.writes, 0);
    EXPECT_EQ(app->previewPresenter().panel(), nullptr);
    EXPECT_TRUE(app->history()->entries().empty());
}

TEST_F(Delivery, AFolderAlreadyGoneReadsAsNoFolder)
{
    const QString folder = chooseFolder();
    // Removed after it was chosen, so the preference is still set but leads nowhere. The result is
    // the same as with no folder: both images on the clipboard and no alert.
    QDir(folder).removeRecursively();
    app->deliver(images(2));
    p.mainQueue.drain(); // files and history are written on the workers
    EXPECT_TRUE(p.alerts.shown.empty()) << "no message";
    EXPECT_EQ(p.pasteboard.items.size(), 2u) << "every image goes to the clipboard instead";
}

TEST_F(Delivery, WriteFailureSaysHowManyWereSaved)
{
    const QString folder = chooseFolder();
    p.defaults.setBool("openAfterCapture", true);
    // A directory squatting on the second name makes that write fail.
    QDir().mkpath(QDir(folder).filePath(QStringLiteral("Screenshot 2026-03-05 at 14.07.09.042 (2).png")));
    // The first image gets the free name and is saved, the second meets the directory: 1 of 2.
    app->deliver(images(2));
    p.mainQueue.drain(); // files and history are written on the workers
    ASSERT_EQ(p.alerts.shown.size(), 1u);
    const Alert& a = p.alerts.shown[0];
    EXPECT_EQ(a.messageText, QStringLiteral("Could Not Save the Screenshot"));
    // Just the end is compared, since the text before the line break is the reason of the failed
    // write.
    EXPECT_TRUE(a.informativeText.endsWith(
        QStringLiteral("\nThe screenshot is still on the clipboard. 1 of 2 files were saved.")))
        << a.informativeText.toStdString();
    EXPECT_FALSE(a.informativeText.startsWith(QStringLiteral("\n"))) << "the first failure is described";
    EXPECT_EQ(p.workspace.opened.size(), 1) << "the written file is still opened";
}

TEST_F(Delivery, EveryWriteFailingOmitsTheSummary)
{
    const QString folder = chooseFolder();
    for (const char* name : {"Screenshot 2026-03-05 at 14.07.09.042.png", "Screenshot 2026-03-05 at 14.07.09.042 (2).png"})
        QDir().mkpath(QDir(folder).filePath(QString::fromUtf8(name)));
    app->deliver(images(2));
    p.mainQueue.drain(); // files and history are written on the workers
    ASSERT_EQ(p.alerts.shown.size(), 1u);
    // A count of saved files would follow this sentence, as it does when one of two writes
    // succeeds, so a text that ends here has none.
    EXPECT_TRUE(p.alerts.shown[0].informativeText.endsWith(QStringLiteral("\nThe screenshot is still on the clipboard.")));
}

TEST_F(Delivery, RefusedAccessAtTheWriteShowsTheFolderAlert)
{
    const QString folder = chooseFolder();
    // The store's one read passes; the delivery's start of access is refused.
    struct Counting : test::FakeBookmarks {
        // Counts the starts of access: the first goes on to the fake, and from the second on they
        // are refused without reaching it.
        int calls = 0;
        bool startAccessing(const QString& path) override { return ++calls <= 1 && FakeBookmarks::startAccessing(path); }
    };
    Counting counting;
    test::FakePlatform& fp = p;
    // Takes the fixture's own fakes except for the bookmarks, so what this second delegate does
    // still shows in p.
    Platform platform{fp.screens, fp.capture, fp.hotKeys, fp.loginItem, fp.defaults, counting, fp.paths,
                      fp.pasteboard, fp.workspace, fp.alerts, fp.panels, fp.mainQueue, fp.statusItem,
                      fp.desktopShortcuts};
    AppDelegate delegate(platform);
    p.defaults.set(SaveLocationStore::bookmarkKey, *counting.create(folder));
    delegate.deliver(images(1));
    p.mainQueue.drain(); // files and history are written on the workers
    ASSERT_EQ(p.alerts.shown.size(), 1u);
    EXPECT_EQ(p.alerts.shown[0].messageText, QStringLiteral("Could Not Access the Save Folder"));
    EXPECT_EQ(p.alerts.shown[0].informativeText,
              QStringLiteral("The screenshot is still on the clipboard. Use \"Save To\u2026\" to choose the folder again."));
    // The refusal comes before any file is written but after the clipboard was filled, which is
    // why the alert can point the user there.
    EXPECT_TRUE(written(folder).isEmpty());
    EXPECT_EQ(p.pasteboard.items.size(), 1u) << "the clipboard step has already run";
}

TEST_F(Delivery, ThePreviewGetsTheMainImageAfterTheAlerts)
{
    chooseFolder();
    bool previewBeforeAlertClosed = false;
    // Runs while the alert is up, the one moment that tells whether the preview came first.
    // Looking after the drain would find the panel in either order.
    p.alerts.whileShown = [&] { previewBeforeAlertClosed = app->previewPresenter().panel() != nullptr; };
    // The directory takes the main image's name, so its write fails and an alert appears; the path
    // has to be the folder that chooseFolder() set up.
    QDir().mkpath(QDir(tmp.filePath(QStringLiteral("Captures"))).filePath(QStringLiteral("Screenshot 2026-03-05 at 14.07.09.042.png")));
    app->deliver(images(1));
    p.mainQueue.drain(); // files and history are written on the workers
    // Without an alert whileShown would not have run, and the false below would prove nothing.
    ASSERT_EQ(p.alerts.shown.size(), 1u);
    EXPECT_FALSE(previewBeforeAlertClosed);
    EXPECT_NE(app->previewPresenter().panel(), nullptr);
    EXPECT_TRUE(bool(app->previewPresenter().onEdit()));
}

// The presenter keeps the thumbnail's edit action after the pipeline that
// made it goes; the action then does nothing.
TEST_F(Delivery, TheEditActionOutlivesItsPipeline)
{
    // Stands outside the block together with edits, so both outlive the pipeline and the action
    // can be called once more after it.
    PreviewPresenter preview(p.screens, p.mainQueue);
    int edits = 0;
    {
        DeliveryPipeline pipeline(p.platform, app->saveLocation(), preview, nullptr);
        pipeline.setEditHandler([&](const ScaledImage&, const QStringList&, const QString&) { ++edits; });
        pipeline.deliver(images(1));
        p.mainQueue.drain();
        ASSERT_TRUE(bool(preview.onEdit()));
        // The first pair of parentheses fetches the action, the second calls it.
        preview.onEdit()();
        EXPECT_EQ(edits, 1);
    }
    // The pipeline is destroyed by now. A call that still got to the handler would raise edits to
    // 2.
    preview.onEdit()();
    EXPECT_EQ(edits, 1);
}

// Images that come without their PNG are encoded on the workers, never in
// the delivery's own call on the main thread.
TEST_F(Delivery, UnencodedImagesAreEncodedOffTheMainThread)
{
    app->deliver(images(2));
    // Even the clipboard has to wait for the encoding, so nothing may have been written to it when
    // deliver() returns.
    EXPECT_EQ(p.pasteboard.writes, 0);
    p.mainQueue.drain();
    ASSERT_EQ(p.pasteboard.items.size(), 2u);
    // images(2) builds the same picture anew, so the check relies on equal pixels and an equal
    // scale of 2.0 giving equal PNG bytes.
    EXPECT_EQ(p.pasteboard.items[0].representations[0].second, *Png::encode(images(2)[0].image, 2.0));
}

TEST_F(Delivery, PngNominalSizeIsInPoints)
{
    Image img = Image::create(2000, 1000);
    app->deliver({{img, 2.0, nullptr}});
    p.mainQueue.drain(); // files and history are written on the workers
    const QByteArray png = p.pasteboard.items.at(0).representations.at(0).second;
    // PNG stores density in whole dots per metre: 144 dpi is 5669.3, kept as 5669. Read back, 2000
    // / (5669 * 0.0254) * 72 gives about 1000.05, hence the tolerance of 0.1.
    QImage q;
    ASSERT_TRUE(q.loadFromData(png));
    // 144 dpi: 2000 px read as 1000 points.
    EXPECT_NEAR(q.width() / (q.dotsPerMeterX() * 0.0254) * 72.0, 1000.0, 0.1);
}

TEST_F(Delivery, EveryImageIsKeptInTheHistoryWithTheSameBytes)
{
    const QString folder = chooseFolder();
    app->deliver(images(3));
    p.mainQueue.drain(); // files and history are written on the workers
    const auto kept = app->history()->entries();
    ASSERT_EQ(kept.size(), 3u) << "images of one millisecond do not replace each other";
    // Holds full paths, and hides the fixture's method of the same name, which returns bare names.
    QStringList written;
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        written << QDir(folder).filePath(name);
    for (const auto& entry : kept) {
        QFile f(entry.path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // Each history entry is compared with all the files, so the test does not depend on the
        // order in which entries() lists them.
        const bool matchesAFile = std::any_of(written.begin(), written.end(), [&](const QString& path) {
            QFile g(path);
            return g.open(QIODevice::ReadOnly) && g.readAll() == bytes;
        });
        EXPECT_TRUE(matchesAFile) << "one encoding serves file and history";
    }
}

TEST_F(Delivery, WhenIdleClipboardAndEditActionTurnToTheHistoryCopies)
{
    app->deliver(images(3)); // no folder: every image is on the clipboard
    p.mainQueue.drain();
    std::vector<ScaledImage> edited;
    // The handler fills a local vector by reference, so the edit action may only be called while
    // this test's scope lasts.
    app->delivery().setEditHandler([&](const ScaledImage& image, const QStringList&, const QString&) { edited.push_back(image); });
    // From here on the clipboard and the edit action have to work from the files in the history.
    // This comes after the drain, since the copies must be on the disk first.
    app->delivery().releaseKeptCapture();

    QStringList copies;
    for (const auto& entry : app->history()->entries())
        copies << entry.path;
    ASSERT_EQ(p.pasteboard.servedFromFile.size(), 3u);
    for (const auto& [type, path] : p.pasteboard.servedFromFile)
        EXPECT_TRUE(copies.contains(path)) << path.toStdString();

    app->previewPresenter().onEdit()();
    // Guards the reads of edited[0] below, which would be out of range if the action had done
    // nothing.
    ASSERT_EQ(edited.size(), 1u);
    EXPECT_EQ(edited[0].image.width(), 20) << "the main image, read back from its copy";
    EXPECT_EQ(edited[0].scale, 2.0);
    ASSERT_TRUE(edited[0].png);
    EXPECT_TRUE(p.pasteboard.holds(PasteboardType::png, *edited[0].png)) << "the editor can tell the clipboard is its own";
}

TEST_F(Delivery, WithoutAHistoryCopyTheMainImageStaysInMemory)
{
    app->deliver(images(1));
    p.mainQueue.drain();
    // The copies go before the release here, so the release finds no file to turn to and has to
    // keep what is in memory.
    for (const auto& entry : app->history()->entries())
        ASSERT_TRUE(QFile::remove(entry.path));
    std::vector<ScaledImage> edited;
    app->delivery().setEditHandler([&](const ScaledImage& image, const QStringList&, const QString&) { edited.push_back(image); });
    app->delivery().releaseKeptCapture();
    EXPECT_TRUE(p.pasteboard.servedFromFile.empty());
    app->previewPresenter().onEdit()();
    ASSERT_EQ(edited.size(), 1u);
    EXPECT_EQ(edited[0].image.width(), 20);
}

TEST_F(Delivery, WhenIdleADeletedHistoryCopyLeavesTheSavedFileToEdit)
{
    chooseFolder();
    app->deliver(images(2));
    p.mainQueue.drain();
    std::vector<ScaledImage> edited;
    app->delivery().setEditHandler([&](const ScaledImage& image, const QStringList&, const QString&) { edited.push_back(image); });
    app->delivery().releaseKeptCapture();
    // The copies go after the release here, when the images are no longer kept for editing. The
    // action then has to notice the missing copy and fall back to the file in the save folder.
    for (const auto& entry : app->history()->entries())
        ASSERT_TRUE(QFile::remove(entry.path)) << "as deleting them in the history window would";
    app->previewPresenter().onEdit()();
    ASSERT_EQ(edited.size(), 1u);
    // The widths tell the two saved files apart: 20 is the main image, 21 the other.
    EXPECT_EQ(edited[0].image.width(), 20) << "the main image's file, not the other one";
}

// A session's end may stop the main thread (its display gone) while the
// workers still run: what they were given must be enough to put the files and
// the history copies on the disk. The flows deliver images to be encoded into
// their files; the editor's come encoded.
TEST_F(Delivery, WritesNeedNothingOfTheMainThread)
{
    const struct {
        bool withFolder;
        bool encoded;
    } cases[] = {{true, false}, {true, true}, {false, true}};
    for (const auto [withFolder, encoded] : cases) {
        SCOPED_TRACE(withFolder ? "into the save folder" : "clipboard only");
        SCOPED_TRACE(encoded ? "encoded" : "to be encoded");
        // A fresh platform and directory for each case, so files, history entries and pending
        // counts do not carry over.
        test::FakePlatform fresh;
        QTemporaryDir dir;
        fresh.paths.root = dir.path();
        AppDelegate delegate(fresh.platform);
        const QString folder = dir.filePath(QStringLiteral("Captures"));
        if (withFolder) {
            QDir().mkpath(folder);
            fresh.defaults.set(SaveLocationStore::bookmarkKey, *fresh.bookmarks.create(folder));
        }
        std::vector<ScaledImage> given = images(2);
        for (ScaledImage& image : given)
            if (encoded)
                image.png = std::make_shared<const QByteArray>(*Png::encode(image.image, image.scale));
        delegate.deliver(given);
        // One pending write stands for the whole delivery, not one for each of the two images, and
        // it is counted even when just the history is written.
        EXPECT_EQ(delegate.delivery().pendingWrites().count(), 1);
        // The main thread's share of the queue is not run, yet the count must drop to 0 and the
        // files and history copies must be complete.
        fresh.mainQueue.runWorkersOnly();
        EXPECT_EQ(delegate.delivery().pendingWrites().count(), 0);
        // Without a folder the directory was not created either, and listing it gives 0.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), withFolder ? 2 : 0);
        EXPECT_EQ(delegate.history()->entries().size(), 2u);
    }
}

TEST_F(Delivery, LeftoversOfCutWritesGoAndNothingElse)
{
    const QString folder = chooseFolder();
    const QString capture = QStringLiteral("Screenshot 2026-03-05 at 14.07.09.042");
    // A name and an age, with the verdict expected from the two together.
    struct Row {
        QString name;
        bool old;
        bool removed;
    };
    // To be removed, a file needs a leading dot, a capture's time-stamped name, an optional
    // number, ".png" and a six-character ending, and it must be old. Each row marked to stay
    // breaks one of these rules: too new, no dot, another kind of file, something after the
    // ending, or a name without a time stamp.
    const Row rows[] = {
        {QLatin1Char('.') + capture + QStringLiteral(".png.a1B2c3"), true, true},
        {QLatin1Char('.') + capture + QStringLiteral(" (2).png.Zz09xy"), true, true},
        {QLatin1Char('.') + capture + QStringLiteral(".png.q1w2e3"), false, false}, // a write may still run
        {capture + QStringLiteral(".png"), true, false},
        {QStringLiteral(".notes.txt.a1B2c3"), true, false},
        {QLatin1Char('.') + capture + QStringLiteral(".png.a1B2c3.part"), true, false},
        {QStringLiteral(".Screenshot of mine.png.a1B2c3"), true, false},
    };
    const QDateTime longAgo = QDateTime::currentDateTimeUtc().addSecs(-3600);
    for (const Row& row : rows) {
        QFile file(QDir(folder).filePath(row.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.flush(); // a later flush would stamp the file anew
        if (row.old) {
            // The time can be set only while the file is open, so this has to happen before file
            // goes out of scope.
            ASSERT_TRUE(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
        }
    }
    // A link of a leftover's name is neither followed nor removed.
    const QString outside = tmp.filePath(QStringLiteral("outside.png"));
    QFile(outside).open(QIODevice::WriteOnly);
    const QString link = QDir(folder).filePath(QLatin1Char('.') + capture + QStringLiteral(".png.L1nk00"));
    ASSERT_TRUE(QFile::link(outside, link));

    app->delivery().removeLeftovers();
    // The removal is queued work, so the folder is looked at only after the drain.
    p.mainQueue.drain();
    for (const Row& row : rows)
        EXPECT_EQ(QFileInfo::exists(QDir(folder).filePath(row.name)), !row.removed) << row.name.toStdString();
    // The link itself and its target are checked separately: following the link would take
    // outside.png away, removing it would take the link.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside));
}
