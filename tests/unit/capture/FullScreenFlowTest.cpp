/*
 * Runs full-screen captures through the whole application on test doubles, from the command to the
 * clipboard, folder or alert. A command passes the permission check and then the guard, the
 * displays are captured, and the images are delivered while the guard is still held. Time moves
 * only when a test drains or advances the virtual main queue, which is how delays, thumbnail life
 * and buffer release are measured. Some checks come before any drain on purpose, to show what a
 * command does before it returns.
 */
#include "support/AppFixture.h"

#include "codec/Png.h"
#include "markup/MarkupEditorController.h"

#include <QDir>
#include <QFile>

using namespace quorvel;

class FullScreenFlow : public test::AppFixture {};

TEST_F(FullScreenFlow, HotKeyCapturesEveryDisplayAtItsOwnScale)
{
    p.screens.list.screens = {test::FakeScreens::make(0, 0, 1440, 900, 2.0, 1),
                              test::FakeScreens::make(1440, 0, 800, 600, 1.0, 2)};
    p.capture.content.displays = {{1, 1440, 900}, {2, 800, 600}};
    app->applicationDidFinishLaunching();
    p.mainQueue.drain(); // the launch-at-login question
    // Forgets the question asked at launch, so that the check for no alerts at the end concerns
    // the capture alone.
    p.alerts.shown.clear();

    p.hotKeys.press(3);
    p.mainQueue.drain();
    EXPECT_FALSE(app->captureFlowActive());
    ASSERT_EQ(p.pasteboard.items.size(), 2u) << "no folder: every image on the clipboard";
    const auto first = Png::decode(p.pasteboard.items[0].representations[0].second);
    const auto second = Png::decode(p.pasteboard.items[1].representations[0].second);
    ASSERT_TRUE(first && second);
    // 1440 points at scale 2 make 2880 pixels, and the scale must survive in the PNG, or the image
    // would come back at twice its size in points.
    EXPECT_EQ(first->image.width(), 2880);
    EXPECT_EQ(first->scale, 2.0);
    EXPECT_EQ(second->image.width(), 800);
    EXPECT_EQ(second->scale, 1.0);
    EXPECT_TRUE(p.alerts.shown.empty());
}

TEST_F(FullScreenFlow, ASecondCommandWhileOneRunsIsDropped)
{
    app->startFullScreenCapture();
    // Nothing has been drained yet: the flag goes up inside the command itself, which is why the
    // second call below is refused.
    EXPECT_TRUE(app->captureFlowActive());
    app->startFullScreenCapture();
    p.mainQueue.drain();
    EXPECT_EQ(p.capture.requests.size(), 1u);
    EXPECT_EQ(p.pasteboard.writes, 1);
    EXPECT_FALSE(app->captureFlowActive());
    app->startFullScreenCapture();
    p.mainQueue.advance(0.1); // the thumbnail goes first, and what was under it repaints
    EXPECT_EQ(p.pasteboard.writes, 2) << "after the flow ends the next command captures";
}

TEST_F(FullScreenFlow, MenuCommandsWaitTheirDelay)
{
    app->captureFullScreenFromMenu();
    // The two steps of 0.39 and 0.02 s bracket the menu's delay at about 0.4 s.
    p.mainQueue.advance(0.39);
    EXPECT_TRUE(p.capture.requests.empty());
    p.mainQueue.advance(0.02);
    EXPECT_EQ(p.capture.requests.size(), 1u);

    // Two delayed commands: two calls, each meeting the guard when it fires.
    app->captureFullScreenDelayed();
    // The first delayed command is given at 0 s and the second at 1 s. At 4.99 s neither has
    // fired, at 5.09 s the first has, and at 6.09 s the second has, so each keeps its own delay of
    // about 5 s and neither replaces the other.
    p.mainQueue.advance(1.0);
    app->captureFullScreenDelayed();
    p.mainQueue.advance(3.99);
    EXPECT_EQ(p.capture.requests.size(), 1u);
    p.mainQueue.advance(0.1);
    EXPECT_EQ(p.capture.requests.size(), 2u);
    p.mainQueue.advance(1.0);
    EXPECT_EQ(p.capture.requests.size(), 3u);
}

TEST_F(FullScreenFlow, ADelayedCommandFiringDuringAFlowIsDropped)
{
    app->captureFullScreenFromMenu();
    // The failing flow below still holds the guard while its alert is up. If the menu's call were
    // accepted then, it would meet the same content error and show a second alert.
    p.alerts.whileShown = [&] { p.mainQueue.advance(1.0); }; // the menu's call fires while an alert is open
    p.capture.contentError = Error{"service down"};
    app->startFullScreenCapture();
    p.mainQueue.drain();
    ASSERT_EQ(p.alerts.shown.size(), 1u);
    EXPECT_TRUE(p.capture.requests.empty());
}

struct FailureCase {
    const char* name;
    // Set when the list of displays itself cannot be had; the two flags below make the flow fail
    // after that step.
    std::optional<Error> contentError;
    bool failSecondDisplay;
    bool noDisplays;
    std::string expectedText;
};

class FullScreenFailure : public test::AppFixture, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FullScreenFailure, EndsInOneAlertAndDeliversNothing)
{
    const FailureCase& c = GetParam();
    p.capture.content.displays = {{1, 1440, 900}, {2, 800, 600}};
    p.capture.contentError = c.contentError;
    // The key is the display's id, not its index. Display 1 can still be captured, so this row
    // shows that a partial result is not delivered.
    if (c.failSecondDisplay)
        p.capture.displayErrors[2] = Error{"display 2 vanished"};
    if (c.noDisplays)
        p.capture.content.displays.clear();
    app->startFullScreenCapture();
    p.mainQueue.drain();
    // Exactly one alert, whichever step failed, and the flow must be over once it is answered.
    ASSERT_EQ(p.alerts.shown.size(), 1u);
    EXPECT_EQ(p.alerts.shown[0].messageText, QStringLiteral("Could Not Capture the Screen"));
    EXPECT_EQ(p.alerts.shown[0].informativeText.toStdString(), c.expectedText);
    EXPECT_EQ(p.alerts.shown[0].buttons, QStringList{QStringLiteral("OK")});
    EXPECT_EQ(p.pasteboard.writes, 0) << "images taken before the failure are dropped";
    EXPECT_FALSE(app->captureFlowActive());
    EXPECT_GE(p.workspace.activations, 1);
}

// The first two rows expect the service's own error text passed on unchanged. An empty display
// list is not an error of the service, so the last row expects a text of the application's own.
INSTANTIATE_TEST_SUITE_P(Cases, FullScreenFailure,
                         ::testing::Values(FailureCase{"content", Error{"no content"}, false, false, "no content"},
                                           FailureCase{"display", std::nullopt, true, false, "display 2 vanished"},
                                           FailureCase{"none", std::nullopt, false, true,
                                                       "No display found to capture."}),
                         [](const auto& row) { return std::string(row.param.name); });

// A single display's frame is handed to the delivery while it is grabbed.
// When the grab gives it up, nothing of it is delivered: the frame taken
// instead is, once, or the error is told.
struct GrowingCase {
    const char* name;
    test::FakeCaptureBackend::Growing growing;
    // Empty lets the grab that replaces the abandoned one succeed; an error makes that one fail
    // too, and the flow then has nothing to deliver.
    std::optional<Error> afterAbandoning;
    bool toFolder;
};

class FullScreenGrowing : public test::AppFixture, public ::testing::WithParamInterface<GrowingCase> {};

TEST_P(FullScreenGrowing, DeliversTheWholeFrameOnceOrTellsWhyNot)
{
    const GrowingCase& c = GetParam();
    // At scale 1 points and pixels agree, so the decoded image must be 320 × 200 and its last
    // pixel is (319, 199).
    p.screens.list.screens = {test::FakeScreens::make(0, 0, 320, 200, 1.0, 1)};
    p.capture.content.displays = {{1, 320, 200}};
    p.capture.growing = c.growing;
    p.capture.afterAbandoning = c.afterAbandoning;
    const QString folder = c.toFolder ? chooseFolder() : QString();
    app->startFullScreenCapture();
    p.mainQueue.drain();
    EXPECT_FALSE(app->captureFlowActive());

    // Hidden files are listed too, so a partly written file left under a dotted name would also be
    // counted.
    const QStringList files =
        c.toFolder ? QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot) : QStringList();
    // A delivery had already begun with the first frame, so this checks that it left neither a
    // clipboard write nor a file behind.
    if (c.afterAbandoning) {
        EXPECT_EQ(alertTitles(), QStringList{QStringLiteral("Could Not Capture the Screen")});
        EXPECT_EQ(p.pasteboard.writes, 0);
        EXPECT_TRUE(files.isEmpty()) << files.join(u',').toStdString();
        return;
    }
    EXPECT_TRUE(p.alerts.shown.empty()) << alertTitles().join(u',').toStdString();
    std::optional<QByteArray> png;
    if (c.toFolder) {
        // One file even when the first frame was abandoned: the replacement must not end up beside
        // a remnant of it.
        ASSERT_EQ(files.size(), 1) << files.join(u',').toStdString();
        QFile file(QDir(folder).filePath(files[0]));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        png = file.readAll();
    } else {
        ASSERT_EQ(p.pasteboard.items.size(), 1u);
        EXPECT_EQ(p.pasteboard.writes, 1);
        png = p.pasteboard.items[0].representations[0].second;
    }
    const auto decoded = Png::decode(*png);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->image.width(), 320);
    EXPECT_EQ(decoded->image.pixel(319, 199), 0xFF000000u | 0x102030u) << "the bottom row, written last";
}

// The abandoned rows differ in what follows. Without an error the second frame arrives whole; with
// one, both destinations are tried, since a file begun on disk and a clipboard write are undone in
// different ways.
INSTANTIATE_TEST_SUITE_P(
    Cases, FullScreenGrowing,
    ::testing::Values(
        GrowingCase{"WholeToClipboard", test::FakeCaptureBackend::Growing::whole, std::nullopt, false},
        GrowingCase{"WholeToFolder", test::FakeCaptureBackend::Growing::whole, std::nullopt, true},
        GrowingCase{"AbandonedThenTakenAnew", test::FakeCaptureBackend::Growing::abandoned, std::nullopt, true},
        GrowingCase{"AbandonedThenFailedToFolder", test::FakeCaptureBackend::Growing::abandoned,
                    Error{"The screen image could not be read."}, true},
        GrowingCase{"AbandonedThenFailedToClipboard", test::FakeCaptureBackend::Growing::abandoned,
                    Error{"The screen image could not be read."}, false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(FullScreenFlow, WithoutAccessEachCommandAsksTheServiceAndNothingElseOpens)
{
    p.capture.allowed = false;
    app->startFullScreenCapture();
    // Counted before any drain, so the request is made within the command. The refusal leaves the
    // flag clear, and the next command asks again.
    EXPECT_EQ(p.capture.accessRequests, 1);
    EXPECT_FALSE(app->captureFlowActive());
    app->startFullScreenCapture();
    EXPECT_EQ(p.capture.accessRequests, 2);
    EXPECT_TRUE(p.workspace.urls.isEmpty());
    p.mainQueue.drain();
    EXPECT_TRUE(p.capture.requests.empty());
}

TEST_F(FullScreenFlow, ThePermissionCheckComesBeforeTheFlag)
{
    app->startFullScreenCapture(); // a flow is running
    p.capture.allowed = false;
    app->startFullScreenCapture();
    // The first command had access and asked for nothing, so this one request comes from the
    // second. If the guard looked at its flag first, the count would be 0.
    EXPECT_EQ(p.capture.accessRequests, 1) << "the prompt appears even while a flow runs";
}

TEST_F(FullScreenFlow, EachFlowRemovesThePreviewFirst)
{
    app->startFullScreenCapture();
    p.mainQueue.drain();
    ASSERT_NE(app->previewPresenter().panel(), nullptr);
    app->startFullScreenCapture();
    // Read without draining the queue: the panel has to be gone by the time the command returns,
    // or it could appear in the new image.
    EXPECT_EQ(app->previewPresenter().panel(), nullptr) << "gone before the next capture is taken";
}

// The files are written off the main thread, yet the flow lasts until the
// delivery's last step: a command given while the write alert is up is dropped.
TEST_F(FullScreenFlow, TheFlowLastsUntilTheDeliveryIsOver)
{
    const QString folder = chooseFolder();
    // A folder standing where the file must go makes the write fail.
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("Screenshot 2026-03-05 at 14.07.09.042.png")));
    bool activeDuringAlert = false;
    // Runs while the alert is open, the last step of a failed delivery. The command given here
    // must find the guard held, or a second capture request would be recorded below.
    p.alerts.whileShown = [&] {
        activeDuringAlert = app->captureFlowActive();
        app->startFullScreenCapture();
    };
    app->startFullScreenCapture();
    p.mainQueue.drain();
    ASSERT_EQ(alertTitles(), QStringList{QStringLiteral("Could Not Save the Screenshot")});
    EXPECT_TRUE(activeDuringAlert);
    EXPECT_FALSE(app->captureFlowActive());
    EXPECT_EQ(p.capture.requests.size(), 1u) << "the command given during the delivery was dropped";
}

TEST_F(FullScreenFlow, KeptBuffersGoBackAfterAPauseNotBetweenCaptures)
{
    app->startFullScreenCapture();
    p.mainQueue.advance(20);
    app->startFullScreenCapture(); // a second capture within the pause restarts it
    // This brings the clock to 19 s past one full delay since the first capture. A timer that was
    // not restarted would have fired by now.
    p.mainQueue.advance(AppDelegate::kIdleTrimDelay - 1);
    EXPECT_EQ(p.capture.cachesReleased, 0);
    p.mainQueue.advance(2);
    // One release for two captures: the second replaced the pending timer rather than adding
    // another.
    EXPECT_EQ(p.capture.cachesReleased, 1);
}

// An area capture that delivers nothing (here its covers cannot have the input;
// Escape ends it the same way) still filled the capture service's buffers.
TEST_F(FullScreenFlow, KeptBuffersGoBackAfterAFlowThatDeliveredNothing)
{
    app->startRegionCapture();
    p.mainQueue.drain();
    ASSERT_FALSE(app->captureFlowActive());
    // Without a grab there would be no buffers to give back, and the release checked below would
    // prove nothing.
    ASSERT_FALSE(p.capture.requests.empty()) << "the screens were grabbed";
    EXPECT_TRUE(p.pasteboard.items.empty());
    p.mainQueue.advance(AppDelegate::kIdleTrimDelay + 1);
    EXPECT_EQ(p.capture.cachesReleased, 1);
}

// What a command run by a process of its own waits for before it leaves.
TEST_F(FullScreenFlow, TheHubTellsWhenAFlowEndsAndWhetherAnythingIsLeft)
{
    int ended = 0;
    app->setActivityEndedHandler([&ended] { ++ended; });

    app->captureFullScreenDelayed();
    p.mainQueue.advance(1);
    // No flow is active yet, so being idle has to take commands still waiting for their delay into
    // account.
    EXPECT_FALSE(app->isIdle()) << "a capture is still to come";
    EXPECT_EQ(ended, 0);
    p.mainQueue.advance(5);
    EXPECT_GE(ended, 1) << "the flow ended";
    EXPECT_FALSE(app->captureFlowActive());
    EXPECT_FALSE(app->isIdle()) << "its thumbnail is on the screen";
    // The thumbnail's fade-in, display and fade-out together, plus a second to spare; after that
    // nothing holds the program back.
    p.mainQueue.advance(PreviewPresenter::kShown + PreviewPresenter::kFadeIn + PreviewPresenter::kFadeOut + 1);
    EXPECT_TRUE(app->isIdle());

    ended = 0;
    p.capture.allowed = false;
    app->startFullScreenCapture();
    // The handler runs inside the refused command, before any drain. A process waiting for this
    // signal would otherwise never leave.
    EXPECT_EQ(ended, 1) << "a refused command ends at once";
    EXPECT_TRUE(app->isIdle());
}

TEST_F(FullScreenFlow, EditorsStillOpenAtQuitGoWithTheProgram)
{
    // The count is shared by the whole process, so the test compares with its starting value
    // instead of zero.
    const int before = MarkupEditorController::openCount();
    app->openMarkupEditor(ScaledImage{Image::create(40, 30), 1.0, nullptr}, {});
    app->openMarkupEditor(ScaledImage{Image::create(40, 30), 1.0, nullptr}, {});
    ASSERT_EQ(MarkupEditorController::openCount(), before + 2);
    // Destroys the application object, which must take its open editors along; nothing may use it
    // after this.
    app.reset();
    EXPECT_EQ(MarkupEditorController::openCount(), before);
}
