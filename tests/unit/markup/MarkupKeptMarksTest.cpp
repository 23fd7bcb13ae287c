/*
 * Checks that marks drawn on a capture outlive the editor. MarkupAutosave is tried alone first: it
 * gathers changes and writes the newest document to a file after a delay. The KeptMarks fixture
 * then opens editors on a history entry, whose marks sit in a file beside it, and follows that
 * file through drawing, Done, reopening, an abrupt end, Discard and contents that cannot be read.
 * Time passes through p.mainQueue, with advance() for the delay and drain() for waiting work, so
 * the tests need no sleeping.
 */
#include "support/FakePlatform.h"

#include "delivery/SaveLocationStore.h"
#include "history/CaptureHistoryStore.h"
#include "markup/MarkupAutosave.h"
#include "markup/MarkupDocument.h"
#include "markup/MarkupEditorController.h"
#include "markup/UnfinishedEdits.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvel;
using Kind = Annotation::Kind;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed ASSERT returns from the function it stands in, which is why this one returns void. It
// ends the helper but not the test that called it.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(MarkupAutosave, WritesTheNewestDocumentWithinTheDelayAndNothingAfterRemoval)
{
    QTemporaryDir tmp;
    test::FakePlatform p;
    const QString path = tmp.filePath(QStringLiteral("a.marks.json"));
    MarkupAutosave save(p.mainQueue, path);
    save.changed("one");
    save.changed("two");
    // Half the delay is too early; a further full delay is past it. The file then holds "two", as
    // the later change replaces the one still waiting.
    p.mainQueue.advance(MarkupAutosave::kDelay / 2);
    EXPECT_FALSE(QFile::exists(path)) << "changes in a burst are written once";
    p.mainQueue.advance(MarkupAutosave::kDelay);
    EXPECT_EQ(readAll(path), "two");
    save.changed("three");
    save.flushNow();
    EXPECT_EQ(readAll(path), "three");
    // remove() has two duties: to drop "four", which is still waiting, and to refuse "five", which
    // comes later. The 1.0 must be no shorter than kDelay, or a late write would go unseen.
    save.changed("four");
    save.remove();
    p.mainQueue.advance(1.0);
    EXPECT_FALSE(QFile::exists(path));
    save.changed("five");
    p.mainQueue.advance(1.0);
    EXPECT_FALSE(QFile::exists(path)) << "a discarded capture's marks stay gone";
}

TEST(MarkupAutosave, AFailedWriteIsReported)
{
    QTemporaryDir tmp;
    test::FakePlatform p;
    std::vector<Error> failures;
    // The folder "missing" does not exist, so the write fails when the delay is over, after
    // changed() has returned. The handler is how the failure is heard of.
    MarkupAutosave save(p.mainQueue, tmp.filePath(QStringLiteral("missing/a.marks.json")),
                        [&](const Error& e) { failures.push_back(e); });
    save.changed("x");
    p.mainQueue.advance(1.0);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_FALSE(failures.front().description.empty());
}

// An editor on a history entry: marks kept as they change, reopened as objects.
class KeptMarks : public ::testing::Test {
protected:
    KeptMarks() : store(p.defaults, p.bookmarks, p.paths, p.panels, p.workspace)
    {
        p.paths.root = tmp.path();
        QImage q(120, 80, QImage::Format_ARGB32_Premultiplied);
        q.fill(QColor(200, 200, 200));
        capture = ScaledImage{Image::fromQImage(q), 1.0, nullptr};
        entry = tmp.filePath(QStringLiteral("2024-05-01 12-00-00-000.png"));
        // These bytes are no image. The editor is given its pixels in capture, and the entry's
        // path leads it to the marks file.
        writeAll(entry, "png");
    }
    std::unique_ptr<MarkupEditorController> open()
    {
        auto editor = std::make_unique<MarkupEditorController>(p.platform, store, capture, QStringList{}, entry);
        // The canvas gets the image's own size, so a press at (10, 10) also means image point (10,
        // 10).
        editor->canvas()->resize(120, 80);
        return editor;
    }
    void drawRectangle(MarkupEditorController& editor)
    {
        MarkupCanvasView* canvas = editor.canvas();
        canvas->currentTool = MarkupTool::rectangle;
        canvas->press({10, 10});
        canvas->drag({60, 40});
        canvas->release();
    }
    QString marks() const { return MarkupEditorController::marksPath(entry); }

    QTemporaryDir tmp;
    test::FakePlatform p;
    SaveLocationStore store;
    ScaledImage capture;
    QString entry;
};

TEST_F(KeptMarks, AChangeIsKeptUnfinishedAndDoneFinishesIt)
{
    auto editor = open();
    EXPECT_EQ(marks(), tmp.filePath(QStringLiteral("2024-05-01 12-00-00-000.marks.json")));
    drawRectangle(*editor);
    p.mainQueue.advance(1.0);
    const auto kept = MarkupDocument::parse(readAll(marks()), QSize(120, 80));
    ASSERT_TRUE(kept) << kept.error().description;
    EXPECT_TRUE(kept->unfinished);
    ASSERT_EQ(kept->marks.size(), 1u);
    EXPECT_EQ(kept->marks.front()->kind(), Kind::rectangle);

    editor->doneAction();
    p.mainQueue.drain();
    EXPECT_FALSE(MarkupDocument::isUnfinished(readAll(marks())));

    // Reopened: the same mark, as an object that can be selected and moved.
    auto again = open();
    ASSERT_EQ(again->canvas()->annotations().size(), 1u);
    // Marks loaded from the file are the starting state, not a step that undo could take away.
    EXPECT_EQ(again->canvas()->undoDepth(), 0u);
    again->canvas()->currentTool = MarkupTool::select;
    // (10, 10) is the first corner set by drawRectangle(). Dragging from there to (20, 30) must
    // bring that point to (20, 30).
    again->canvas()->press({10, 10});
    again->canvas()->drag({20, 30});
    again->canvas()->release();
    EXPECT_EQ(again->canvas()->annotations().front()->points().front(), QPointF(20, 30));
    EXPECT_TRUE(p.alerts.shown.empty());
}

TEST_F(KeptMarks, TheProgramEndingWithTheEditorOpenLeavesItUnfinishedForTheNextStart)
{
    auto editor = open();
    drawRectangle(*editor);
    // The queue has not moved since the drawing, so the change is still waiting. Destroying the
    // editor has to write it, with the unfinished marker left on because Done was never given.
    editor.reset(); // gone with the program, before the delay ran out
    EXPECT_TRUE(MarkupDocument::isUnfinished(readAll(marks())));

    CaptureHistoryStore history(tmp.path());
    EXPECT_EQ(UnfinishedEdits::find(history), (std::vector<QString>{entry}));
    // Turns the marker off in the file, and find() goes by that marker, so the entry is no longer
    // listed.
    UnfinishedEdits::markFinished(entry);
    EXPECT_TRUE(UnfinishedEdits::find(history).empty());
    const auto kept = MarkupDocument::parse(readAll(marks()), QSize(120, 80));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->marks.size(), 1u) << "declining keeps the marks";
}

TEST_F(KeptMarks, DiscardSaysSoAndRemovesTheMarks)
{
    auto editor = open();
    drawRectangle(*editor);
    p.mainQueue.advance(1.0);
    ASSERT_TRUE(QFile::exists(marks()));
    p.alerts.answers = {ModalResponse::alertFirstButtonReturn};
    editor->discardAction();
    p.mainQueue.drain();
    EXPECT_FALSE(QFile::exists(marks()));
    ASSERT_EQ(p.alerts.shown.size(), 1u);
    EXPECT_TRUE(p.alerts.shown.front().informativeText.contains(QStringLiteral("its marks")));
}

struct BadFileRow {
    const char* name;
    QByteArray bytes;
};

class KeptMarksBadFile : public KeptMarks, public ::testing::WithParamInterface<BadFileRow> {};

// A document it cannot read: the plain capture, one message, and the file left for a Quorvel that can.
TEST_P(KeptMarksBadFile, OpensThePlainCaptureAndSaysWhy)
{
    // Has to be in place before open(), since the test expects the problem to be known as soon as
    // the editor is made.
    writeAll(marks(), GetParam().bytes);
    auto editor = open();
    EXPECT_TRUE(editor->canvas()->annotations().empty());
    EXPECT_FALSE(editor->marksProblem().isEmpty());
    p.mainQueue.drain();
    ASSERT_EQ(p.alerts.shown.size(), 1u);
    EXPECT_EQ(p.alerts.shown.front().messageText, QStringLiteral("Could Not Show the Marks"));
    EXPECT_EQ(p.alerts.shown.front().informativeText, editor->marksProblem());
    // Drawing and Done would otherwise write the marks file. After a failed read they must leave
    // it alone, or marks in a newer format would be lost.
    drawRectangle(*editor);
    editor->doneAction();
    p.mainQueue.drain();
    EXPECT_EQ(readAll(marks()), GetParam().bytes);
}

// The contents fail in different ways: no JSON at all, version 9, and an image of 10 by 8 against
// the capture's 120 by 80.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeptMarksBadFile,
    ::testing::Values(BadFileRow{"garbage", "\x89PNG not json"},
                      BadFileRow{"newerVersion", R"({"version":9,"image":{"width":120,"height":80},"marks":[]})"},
                      BadFileRow{"otherSize", R"({"version":1,"image":{"width":10,"height":8},"marks":[]})"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(KeptMarks, ProposedBoxesHoldCopyAndPinBack)
{
    auto editor = open();
    int pinned = 0;
    EXPECT_FALSE(editor->pinAction()->isVisible());
    // Setting a handler is what makes the pin action visible. Pixel (15, 15) lies in the box
    // proposed below, which covers 10 to 29 both ways, so the pinned image must show it black.
    editor->setPinHandler([&](const ScaledImage& image) {
        ++pinned;
        EXPECT_EQ(image.image.toQImage().pixel(15, 15), qRgb(0, 0, 0));
    });
    EXPECT_TRUE(editor->pinAction()->isVisible());
    editor->proposeRedactions({QRect(10, 10, 20, 20)});
    // Both commands are held back while the box is a mere proposal, and each raises its own alert,
    // hence the two below.
    editor->copyAction();
    editor->pinAction()->trigger();
    p.mainQueue.drain();
    EXPECT_EQ(p.pasteboard.writes, 0);
    EXPECT_EQ(pinned, 0);
    ASSERT_EQ(p.alerts.shown.size(), 2u);
    EXPECT_EQ(p.alerts.shown.front().messageText, QStringLiteral("Some Boxes Are Only Proposed"));
    // Accepting the box lifts the hold, so the same pin command now reaches the handler.
    editor->canvas()->acceptProposal(editor->canvas()->annotations().front());
    editor->pinAction()->trigger();
    p.mainQueue.drain();
    EXPECT_EQ(pinned, 1);
}

} // namespace
