/*
 * Checks how an edited screenshot leaves the editor: saved into the chosen folder or through a
 * dialog, copied, shared or discarded. The Export fixture joins a FakePlatform, a
 * SaveLocationStore built on its parts and a small test image; Editor adds a live controller.
 * Exports finish when p.mainQueue.drain() runs, so a test gives a command, drains, then looks at
 * the folder, the pasteboard, the alerts or the callback's result. What is checked before the
 * drain is what must hold at once.
 */
#include "support/FakePlatform.h"

#include "codec/Png.h"
#include "delivery/SaveLocationStore.h"
#include "markup/Annotation.h"
#include "markup/MarkupCanvasView.h"
#include "markup/MarkupEditorController.h"
#include "delivery/CaptureFileNames.h"
#include "markup/MarkupExport.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// The 517 milliseconds appear in save names as .517 but drop out of the share file's name, which
// counts whole seconds.
const QDateTime kSavedAt(QDate(2024, 5, 1), QTime(14, 3, 22, 517));

class Export : public ::testing::Test {
protected:
    Export() : store(p.defaults, p.bookmarks, p.paths, p.panels, p.workspace)
    {
        p.paths.root = tmp.path();
        QImage q(30, 20, QImage::Format_ARGB32_Premultiplied);
        q.fill(QColor(40, 90, 200));
        // One odd pixel away from the centre makes a flipped, shifted or blank image differ from
        // the original in samePixels().
        q.setPixelColor(8, 3, QColor(250, 10, 10));
        image = Image::fromQImage(q);
    }
    QString chooseFolder()
    {
        const QString folder = tmp.filePath(QStringLiteral("Captures"));
        QDir().mkpath(folder);
        // The store finds the folder through the bookmark kept in the defaults under this key, so
        // setting it stands for the user's choice. Without it a save goes to the dialog.
        p.defaults.set(SaveLocationStore::bookmarkKey, *p.bookmarks.create(folder));
        return folder;
    }
    // A save as the editor gives it, to its end.
    std::optional<QString> save(double scale = 2.0)
    {
        // The outer optional says whether the callback ran, the inner one whether it got a path. A
        // cancelled dialog leaves the outer one set with nothing inside, which differs from a save
        // that never ended.
        std::optional<std::optional<QString>> written;
        MarkupExport::saveEditedImage(p.platform, store, encoded(scale), kSavedAt,
                                      [&](std::optional<QString> path) { written = std::move(path); });
        p.mainQueue.drain();
        EXPECT_TRUE(written) << "the save never ended";
        return written ? *written : std::nullopt;
    }
    ScaledImage encoded(double scale) const
    {
        return {image, scale, std::make_shared<const QByteArray>(*Png::encode(image, scale))};
    }
    static std::optional<Png::Decoded> read(const QString& path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        return Png::decode(f.readAll());
    }

    // Members are made in the order they are declared, and store is built from parts of p, so p
    // has to stand above store.
    QTemporaryDir tmp;
    test::FakePlatform p;
    SaveLocationStore store;
    Image image;
};

TEST_F(Export, TheBaseNameIsTheCaptureFilesOwn)
{
    EXPECT_EQ(CaptureFileNames::baseName(kSavedAt), QStringLiteral("Screenshot 2024-05-01 at 14.03.22.517"));
}

TEST_F(Export, SaveWritesIntoTheFolderWithTheDensityAndNeverOverwrites)
{
    const QString folder = chooseFolder();
    const auto first = save();
    const auto second = save(); // the same millisecond
    ASSERT_TRUE(first && second);
    // Two given before either is written, as two editors may: neither file takes the other's name.
    std::vector<QString> both;
    // The saves above took the plain name and (2). These two are both given before the drain, so a
    // name picked from the folder's contents at the time of the call would be (3) for both; they
    // must end as (3) and (4), in the order given.
    for (int i = 0; i < 2; ++i)
        MarkupExport::saveEditedImage(p.platform, store, encoded(2.0), kSavedAt,
                                      [&](std::optional<QString> path) { both.push_back(path.value_or(QString())); });
    EXPECT_TRUE(both.empty()) << "written off the main thread";
    p.mainQueue.drain();
    EXPECT_EQ(both, (std::vector<QString>{QDir(folder).filePath(QStringLiteral("Screenshot 2024-05-01 at 14.03.22.517 (3).png")),
                                          QDir(folder).filePath(QStringLiteral("Screenshot 2024-05-01 at 14.03.22.517 (4).png"))}));
    EXPECT_EQ(*first, QDir(folder).filePath(QStringLiteral("Screenshot 2024-05-01 at 14.03.22.517.png")));
    EXPECT_EQ(*second, QDir(folder).filePath(QStringLiteral("Screenshot 2024-05-01 at 14.03.22.517 (2).png")));
    const auto decoded = read(*first);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->image.samePixels(image));
    EXPECT_DOUBLE_EQ(decoded->scale, 2.0);
    EXPECT_TRUE(p.panels.saveShown.empty());
    // Each start of access to the bookmarked folder has to be matched by a stop once the saves are
    // over.
    EXPECT_EQ(p.bookmarks.starts, p.bookmarks.stops);
}

struct PanelRow {
    const char* name;
    bool folderSet; // but refused
    bool confirmed;
};

class ExportPanel : public Export, public ::testing::WithParamInterface<PanelRow> {};

TEST_P(ExportPanel, WithoutAUsableFolderASaveDialogAsks)
{
    const PanelRow& row = GetParam();
    // Here the bookmark exists but access is refused, which must lead to the same dialog as having
    // no folder at all.
    if (row.folderSet)
        p.bookmarks.refused.insert(chooseFolder());
    const QString target = tmp.filePath(QStringLiteral("elsewhere.png"));
    // With no answer set the dialog counts as cancelled: the callback still runs but gets no path,
    // and no alert may follow, since cancelling is not a failure.
    if (row.confirmed)
        p.panels.saveAnswer = target;
    const auto saved = save(1.0);
    ASSERT_EQ(p.panels.saveShown.size(), 1u);
    EXPECT_EQ(p.panels.saveShown.front().proposedName, QStringLiteral("Screenshot 2024-05-01 at 14.03.22.517.png"));
    EXPECT_GE(p.workspace.activations, 1);
    EXPECT_EQ(saved.has_value(), row.confirmed);
    EXPECT_EQ(QFile::exists(target), row.confirmed);
    EXPECT_TRUE(p.alerts.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ExportPanel,
                         ::testing::Values(PanelRow{"noFolderConfirmed", false, true},
                                           PanelRow{"folderRefusedConfirmed", true, true},
                                           PanelRow{"noFolderCancelled", false, false}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(Export, AFailedSaveIsShown)
{
    struct Row {
        const char* name;
        bool folderMissing;
        bool encoded;
    };
    // No folder is chosen, so both rows save to the dialog's answer. The first fails because
    // missing/folder does not exist and is not created for it, the second because its png pointer
    // is null.
    for (const Row row : {Row{"into a folder that is not there", true, true}, Row{"of an image not encoded", false, false}}) {
        // The fixture lives through both rows, so the first row's alert has to go before the count
        // of 1 below can hold.
        p.alerts.shown.clear();
        const QString target = tmp.filePath(row.folderMissing ? QStringLiteral("missing/folder/x.png") : QStringLiteral("x.png"));
        p.panels.saveAnswer = target;
        std::optional<std::optional<QString>> written;
        MarkupExport::saveEditedImage(p.platform, store, row.encoded ? encoded(2.0) : ScaledImage{image, 2.0, nullptr},
                                      kSavedAt, [&](std::optional<QString> path) { written = std::move(path); });
        p.mainQueue.drain();
        // A failed save still calls back, with no path inside, so whoever waits for its end is not
        // left waiting.
        ASSERT_TRUE(written) << row.name;
        EXPECT_FALSE(*written) << row.name;
        EXPECT_FALSE(QFile::exists(target)) << row.name;
        ASSERT_EQ(p.alerts.shown.size(), 1u) << row.name;
        EXPECT_EQ(p.alerts.shown.front().messageText, QStringLiteral("Could Not Save the Screenshot")) << row.name;
        EXPECT_FALSE(p.alerts.shown.front().informativeText.isEmpty()) << row.name;
    }
}

// Two conditions, then the outcomes expected from them. Removing files depends on access to the
// folder and clearing the clipboard on who wrote it last, so one can happen without the other.
struct DiscardRow {
    const char* name;
    bool folderRefused;
    bool otherProgramCopiedSince;
    bool filesRemoved;
    bool clipboardCleared;
};

class ExportDiscard : public Export, public ::testing::WithParamInterface<DiscardRow> {};

TEST_P(ExportDiscard, RemovesTheSavedFilesAndOnlyOurImageFromTheClipboard)
{
    const DiscardRow& row = GetParam();
    const QString folder = chooseFolder();
    const QStringList files = {QDir(folder).filePath(QStringLiteral("a.png")),
                               QDir(folder).filePath(QStringLiteral("b.png"))};
    for (const QString& f : files) {
        QFile out(f);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    }
    // Lies beside the Captures folder and not in it, yet is passed below in the same list as the
    // saved files.
    const QString outside = tmp.filePath(QStringLiteral("not-ours.png"));
    QFile(outside).open(QIODevice::WriteOnly);
    if (row.folderRefused)
        p.bookmarks.refused.insert(folder);
    const QByteArray ours("our png"), theirs("their png");
    p.pasteboard.clearAndWrite({PasteboardItem{{{PasteboardType::png, ours}}}});
    if (row.otherProgramCopiedSince)
        p.pasteboard.otherProgramCopies({PasteboardItem{{{PasteboardType::png, theirs}}}});

    // The last argument lists the PNG bytes that count as ours. The clipboard's "our png" equals
    // the second of them and is cleared; "their png" equals neither and stays.
    MarkupExport::discardCapture(p.platform, store, files + QStringList{outside}, {QByteArray("edited"), ours});
    for (const QString& f : files)
        EXPECT_EQ(QFile::exists(f), !row.filesRemoved) << f.toStdString();
    EXPECT_TRUE(QFile::exists(outside)); // only files inside the save folder go
    EXPECT_EQ(p.pasteboard.clears, row.clipboardCleared ? 1 : 0);
    if (row.otherProgramCopiedSince) {
        EXPECT_EQ(p.pasteboard.items.front().representations.front().second, theirs);
    }
    EXPECT_EQ(p.bookmarks.starts, p.bookmarks.stops);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExportDiscard,
                         ::testing::Values(DiscardRow{"oursInAccessibleFolder", false, false, true, true},
                                           DiscardRow{"folderRefused", true, false, false, true},
                                           DiscardRow{"clipboardTakenSince", false, true, true, false}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(Export, ShareFileIsNamedBySecondsInOurOwnTemporaryFolder)
{
    std::optional<QString> path;
    MarkupExport::writeShareFile(p.platform, encoded(2.0), kSavedAt, [&](std::optional<QString> written) { path = written; });
    p.mainQueue.drain();
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->endsWith(QStringLiteral("/Screenshot-%1.png").arg(kSavedAt.toSecsSinceEpoch())));
    EXPECT_TRUE(path->startsWith(p.paths.temporary() + QStringLiteral("/quorvel-share-")));
    ASSERT_TRUE(read(*path));
    EXPECT_DOUBLE_EQ(read(*path)->scale, 2.0);
}

// The editor's own commands, against the doubles.
class Editor : public Export {
protected:
    // The bytes "capture png" are no real PNG. A copy that passed them on instead of encoding the
    // canvas would fail to decode, and the discard test can tell the capture from an edited copy.
    Editor() : editor(p.platform, store, ScaledImage{image, 2.0, std::make_shared<QByteArray>("capture png")}, {}) {}
    MarkupEditorController editor;
};

TEST_F(Editor, CopyPutsOnlyTheFlattenedPngOnTheClipboard)
{
    editor.copyAction();
    EXPECT_EQ(p.pasteboard.writes, 0) << "encoded on the workers first";
    p.mainQueue.drain();
    ASSERT_EQ(p.pasteboard.items.size(), 1u);
    const auto& reps = p.pasteboard.items.front().representations;
    ASSERT_EQ(reps.size(), 1u);
    EXPECT_EQ(reps.front().first, PasteboardType::png);
    const auto decoded = Png::decode(reps.front().second);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->image.samePixels(image));
    EXPECT_DOUBLE_EQ(decoded->scale, 2.0);
}

TEST_F(Editor, DiscardAsksAndClearsTheEditorsOwnCopyOrTheCapture)
{
    bool closed = false;
    editor.onClosed = [&] { closed = true; };
    editor.window()->show();
    // The buttons are Discard and then Cancel, so the first button's value plus one is the second
    // button.
    p.alerts.answers = {ModalResponse::alertFirstButtonReturn + 1}; // Cancel
    p.pasteboard.clearAndWrite({PasteboardItem{{{PasteboardType::png, QByteArray("capture png")}}}});
    editor.discardAction();
    EXPECT_FALSE(closed);
    EXPECT_EQ(p.pasteboard.clears, 0);
    ASSERT_EQ(p.alerts.shown.size(), 1u);
    EXPECT_EQ(p.alerts.shown.front().messageText, QStringLiteral("Discard this screenshot?"));
    EXPECT_EQ(p.alerts.shown.front().buttons, (QStringList{QStringLiteral("Discard"), QStringLiteral("Cancel")}));

    editor.copyAction(); // the edited copy is ours too
    editor.discardAction();
    // The window closes during the call, while the clipboard is cleared once the queue runs.
    EXPECT_TRUE(closed);
    p.mainQueue.drain(); // the discard waits for the copy given before it
    // The copy has by now replaced "capture png" with the encoded canvas, so this count shows that
    // the editor recognises its own export as well.
    EXPECT_EQ(p.pasteboard.clears, 1);
}

// Copy and Save given just before the window closes still reach the
// clipboard and the folder; the editor goes after them.
TEST_F(Export, ExportsGivenBeforeTheWindowClosesComplete)
{
    const QString folder = chooseFolder();
    // A QPointer turns null when its object is deleted, which lets the test see that the
    // controller from open() goes away by itself.
    QPointer<MarkupEditorController> editor =
        MarkupEditorController::open(p.platform, store, ScaledImage{image, 2.0, nullptr}, {});
    editor->now = [] { return kSavedAt; };
    editor->copyAction();
    editor->saveAction();
    editor->doneAction();
    EXPECT_FALSE(editor->window()->isVisible()) << "the window closes at once";
    p.mainQueue.drain();
    // The editor's deletion waits as a posted event, and the test runs no event loop that would
    // deliver it, so it is delivered by hand here. Without this the pointer below would not yet be
    // null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(editor.isNull());
    ASSERT_EQ(p.pasteboard.items.size(), 1u);
    const auto saved = read(QDir(folder).filePath(QStringLiteral("Screenshot 2024-05-01 at 14.03.22.517.png")));
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->image.samePixels(image));
    EXPECT_EQ(p.pasteboard.items.front().representations.front().second, *Png::encode(image, 2.0));
}

TEST_F(Editor, SaveHandsTheFlattenedImageAndScaleOn)
{
    std::optional<ScaledImage> saved;
    // Takes the place of the save into a folder. The handler has to call done(), which tells the
    // editor that the save is over and that waiting exports may run.
    editor.onSave = [&](const ScaledImage& edited, const std::function<void()>& done) {
        saved = edited;
        done();
    };
    editor.saveAction();
    p.mainQueue.drain();
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->image.samePixels(image));
    EXPECT_DOUBLE_EQ(saved->scale, 2.0);
    ASSERT_TRUE(saved->png);
    EXPECT_EQ(*saved->png, *Png::encode(image, 2.0)) << "the same file as an encoding on the main thread";
}

// The image is made off the main thread from the marks as they were when
// Save was given: a mark moved or added meanwhile is not in it.
TEST_F(Editor, SaveTakesTheMarksAsTheyWereWhenGiven)
{
    const QColor red(255, 0, 0);
    // The canvas is handed this same object through a shared pointer, so translate() below would
    // reach a save that had kept the pointer and not a copy of the mark.
    auto box = std::make_shared<Annotation>(Annotation::Kind::rectangle, std::vector<QPointF>{{2, 2}, {12, 12}}, red, 2.0);
    editor.canvas()->setAnnotations({box});
    std::optional<ScaledImage> saved;
    editor.onSave = [&](const ScaledImage& edited, const std::function<void()>& done) {
        saved = edited;
        done();
    };
    editor.saveAction();
    box->translate({14, 6}); // dragged away before the workers got to it
    editor.canvas()->setAnnotations({box, std::make_shared<Annotation>(Annotation::Kind::blackout,
                                                                       std::vector<QPointF>{{0, 0}, {30, 20}}, red, 0.0)});
    p.mainQueue.drain();
    ASSERT_TRUE(saved && saved->png);
    const auto file = Png::decode(*saved->png);
    ASSERT_TRUE(file);
    const QImage pixels = file->image.toQImage();
    // At width 2 the left edge, centred on x = 2, covers pixels 1 and 2, and y = 7 lies between
    // the corners at 2 and 12. After the move by (14, 6) the box starts at x = 16, so red here
    // means its old place.
    EXPECT_EQ(QColor(pixels.pixel(2, 7)), red) << "the box's left edge where it was";
    // Pixel (20, 10) lies outside the old box, which ends near 12, but under the black-out, which
    // covers the whole 30 by 20 image.
    EXPECT_EQ(pixels.pixel(20, 10), image.toQImage().pixel(20, 10)) << "neither the moved box nor the black-out";
}

// A save dialog runs an event loop of its own; a click it lets through waits
// for the save, and runs once.
TEST_F(Editor, AnExportGivenDuringASaveRunsAfterItOnce)
{
    std::vector<std::string> steps;
    editor.onSave = [&](const ScaledImage&, const std::function<void()>& done) {
        // Given from inside the handler and before done(), as a click during the dialog would be.
        editor.copyAction();
        steps.push_back("save");
        done();
    };
    editor.saveAction();
    p.mainQueue.drain();
    EXPECT_EQ(steps, std::vector<std::string>{"save"});
    EXPECT_EQ(p.pasteboard.writes, 1);
}

TEST_F(Editor, ShareOffersWhatTheDesktopHas)
{
    const std::vector<std::pair<bool, QStringList>> table = {
        {true, {QStringLiteral("Email\u2026"), QStringLiteral("Open With\u2026"), QStringLiteral("Show in File Manager")}},
        {false, {QStringLiteral("Open With\u2026"), QStringLiteral("Show in File Manager")}}};
    for (const auto& [email, titles] : table) {
        p.workspace.emailAvailable = email;
        editor.shareAction(false);
        p.mainQueue.drain();
        QMenu* menu = editor.shareMenu();
        ASSERT_NE(menu, nullptr);
        QStringList shown;
        for (QAction* a : menu->actions())
            shown << a->text();
        EXPECT_EQ(shown, titles);
        // The first entry is Email in the first row and Open With in the second, which is why
        // emailed and openedWith end up with one item each.
        menu->actions().front()->trigger();
    }
    ASSERT_EQ(p.workspace.emailed.size(), 1);
    ASSERT_EQ(p.workspace.openedWith.size(), 1);
    // The file has to be there still after the second share, since the program it was handed to
    // may not have read it yet.
    EXPECT_TRUE(QFile::exists(p.workspace.emailed.front()));
}

} // namespace
