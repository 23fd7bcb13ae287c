// The flows with background work on real threads (run under ThreadSanitizer
// by `make test-sanitize`): their steps meet on the main thread only, and a
// flow's ticket ends there.
#include "capture/FlowGuard.h"
#include "capture/FullScreenCapture.h"
#include "capture/WindowImageCapture.h"
#include "codec/Png.h"
#include "delivery/DeliveryPipeline.h"
#include "delivery/PreviewPresenter.h"
#include "delivery/SaveLocationStore.h"
#include "history/CaptureHistoryStore.h"
#include "markup/MarkupAutosave.h"
#include "markup/MarkupEditorController.h"
#include "support/FakePlatform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <thread>

using namespace quorvel;

namespace {

// A fake platform with two screens and a real temporary folder, joined to the real guard, location
// store, preview, history and pipeline. The jobs run on worker threads while the test's own thread
// plays the main one, so a test starts its flow, drains p.mainQueue and only then looks at the
// results.
class ThreadedFlow : public ::testing::Test {
protected:
    ThreadedFlow()
    {
        p.mainQueue.useWorkerThreads();
        p.paths.root = tmp.path();
        // The folder is made before its bookmark, which is dereferenced on the next line without a
        // check.
        QDir().mkpath(folder());
        p.defaults.set(SaveLocationStore::bookmarkKey, *p.bookmarks.create(folder()));
        // The displays in p.capture.content carry the same ids, 1 and 2, and the same sizes in
        // points as these screens, so a capture can match the two lists.
        p.screens.list.screens = {test::FakeScreens::make(0, 0, 1440, 900, 2.0, 1),
                                  test::FakeScreens::make(1440, 0, 800, 600, 1.0, 2)};
        p.capture.content.displays = {{1, 1440, 900}, {2, 800, 600}};
    }
    QString folder() const { return tmp.filePath(QStringLiteral("Captures")); }
    // Hidden files are listed too, so a leftover under a dotted name would upset the counts.
    // Sorting by name makes files().front() the same file on each call.
    QStringList files() const { return QDir(folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    DeliverImages deliver()
    {
        // The closure holds the fixture by pointer, so it has to be called before the fixture
        // goes. The tests see to that by draining the queue in their bodies.
        return [this](const std::vector<ScaledImage>& images, std::function<void()> done) {
            pipeline.deliver(images, std::move(done));
        };
    }

    // The order of these members matters: the history's path comes from tmp, and the guard, store,
    // preview and pipeline are built on parts of p. Destruction runs the other way, so the
    // pipeline goes before what it works on and the folder goes last.
    QTemporaryDir tmp;
    test::FakePlatform p;
    FlowGuard guard{p.capture, p.mainQueue};
    SaveLocationStore store{p.defaults, p.bookmarks, p.paths, p.panels, p.workspace};
    PreviewPresenter preview{p.screens, p.mainQueue};
    std::shared_ptr<CaptureHistoryStore> history =
        std::make_shared<CaptureHistoryStore>(tmp.filePath(QStringLiteral("History")));
    DeliveryPipeline pipeline{p.platform, store, preview, history};
};

struct FlowRow {
    const char* name;
    // A plain function pointer, so a row's lambda can capture nothing and has to get all it uses
    // through these arguments.
    void (*start)(ThreadedFlow& fixture, Platform& platform, DeliverImages deliver, FlowTicketPtr ticket);
    int filesEach;
};

class ThreadedFlows : public ThreadedFlow, public ::testing::WithParamInterface<FlowRow> {};

TEST_P(ThreadedFlows, DeliverAndEndOnTheMainThread)
{
    const FlowRow& row = GetParam();
    // Each call gives a time one millisecond later, 14:07:09.000, then .001 and so on, across all
    // three rounds, so no two calls return the same moment.
    pipeline.now = [n = 0]() mutable { return QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9, n++)); };
    // The rounds share one fixture: the second can begin only if the first gave the guard back,
    // and files and history add up, 2, 4, 6 for a row that makes two each time.
    for (int round = 1; round <= 3; ++round) {
        std::optional<std::thread::id> endedOn;
        ASSERT_TRUE(guard.begin([&](FlowTicketPtr ticket) {
            // Registered before the ticket is moved into the flow, as the local pointer is given
            // away on the next line.
            ticket->onEnd([&] { endedOn = std::this_thread::get_id(); });
            row.start(*this, p.platform, deliver(), std::move(ticket));
        }));
        p.mainQueue.drain();
        ASSERT_TRUE(endedOn) << "round " << round;
        EXPECT_EQ(*endedOn, std::this_thread::get_id()) << "the ticket ended on a worker";
        EXPECT_FALSE(guard.isActive());
        EXPECT_EQ(files().size(), round * row.filesEach) << "no temporary file is left either";
        EXPECT_EQ(history->entries().size(), std::size_t(round * row.filesEach));
        // One item after each round, though the folder keeps growing and a full-screen round
        // delivers two images: a delivery replaces what was on the pasteboard.
        ASSERT_EQ(p.pasteboard.items.size(), 1u);
        QFile first(QDir(folder()).filePath(files().front()));
        ASSERT_TRUE(first.open(QIODevice::ReadOnly));
        EXPECT_TRUE(Png::decode(first.readAll()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Flows, ThreadedFlows,
    ::testing::Values(
        FlowRow{"fullScreen",
                [](ThreadedFlow&, Platform& platform, DeliverImages deliver, FlowTicketPtr ticket) {
                    // The flow object may go before its run ends, as a menu command's does.
                    FullScreenCapture(platform, std::move(deliver), [](const Error& e) {
                        ADD_FAILURE() << e.description;
                    }).start(std::move(ticket));
                },
                2},
        FlowRow{"windowWithShadow",
                [](ThreadedFlow&, Platform& platform, DeliverImages deliver, FlowTicketPtr ticket) {
                    WindowInfo window;
                    window.frame = {100, 100, 300, 200};
                    WindowImageCapture::captureWindow(
                        platform.capture, platform.mainQueue, platform.screens.current(), window, true,
                        [&platform, deliver = std::move(deliver),
                         ticket = std::move(ticket)](Result<WindowImageCapture::Shot> shot) mutable {
                            ASSERT_TRUE(shot);
                            // The callback's body is empty because its work is to own the ticket:
                            // the flow stays open for as long as the pipeline keeps the callback.
                            deliver({ScaledImage{shot->image, shot->scale, nullptr}}, [ticket = std::move(ticket)] {});
                        });
                },
                1}),
    [](const auto& row) { return std::string(row.param.name); });

// Copy, Save and Share of the editor encode on the workers while the
// window goes on; given just before it closes, each still completes.
TEST_F(ThreadedFlow, EditorExportsCompleteAfterTheWindowCloses)
{
    Image image = Image::create(640, 400);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.mutableRow(y)[x * 4 + (x + y) % 3] = std::uint8_t(x ^ y);
    // A QPointer turns null when the editor is deleted, which is how the test sees below that the
    // closed window really went.
    QPointer<MarkupEditorController> editor =
        MarkupEditorController::open(p.platform, store, ScaledImage{image, 2.0, nullptr}, {});
    // All four actions are given before the queue is drained, so the window is told to close while
    // the results of the three exports have yet to be handled on this thread.
    editor->copyAction();
    editor->shareAction(false);
    editor->saveAction();
    editor->doneAction();
    p.mainQueue.drain();
    // No event loop runs here, so a deleteLater() takes effect only when its event is sent by
    // hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(editor.isNull());
    const QByteArray png = *Png::encode(image, 2.0);
    ASSERT_EQ(p.pasteboard.items.size(), 1u);
    EXPECT_EQ(p.pasteboard.items.front().representations.front().second, png);
    ASSERT_EQ(files().size(), 1);
    QFile saved(QDir(folder()).filePath(files().front()));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), png) << "the same bytes as an encoding on the main thread";
}

} // namespace

namespace {

// Changes come on the main thread while earlier writes run on the workers:
// the file ends as the last change, and a removal is never undone by a late write.
TEST(ThreadedAutosave, TheLastChangeWinsAndRemovalIsFinal)
{
    QTemporaryDir tmp;
    test::FakePlatform p;
    p.mainQueue.useWorkerThreads();
    const QString path = tmp.filePath(QStringLiteral("a.marks.json"));
    {
        MarkupAutosave save(p.mainQueue, path);
        // Flushes come at 0, 7 and so on to 196, so 197 to 199 are left for the flush after the
        // loop, and 29 earlier writes may still be under way when it comes.
        for (int i = 0; i < 200; ++i) {
            save.changed(QByteArray::number(i));
            if (i % 7 == 0)
                save.flush();
        }
        save.flush();
        p.mainQueue.drain();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), "199");
        // There is no drain between these flushes and remove(), so the removal meets writes that
        // may not have finished.
        for (int i = 0; i < 20; ++i) {
            save.changed("late");
            save.flush();
        }
        save.remove();
        // A change after the removal must not bring the file back, even when it is flushed.
        save.changed("after");
        save.flush();
        p.mainQueue.drain();
    }
    // Checked outside the block, so that what the destructor of save does is covered as well.
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace
