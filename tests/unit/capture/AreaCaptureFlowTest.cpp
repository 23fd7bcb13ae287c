/*
 * Drives an area capture from start to end against fake displays. The guard hands the flow a
 * ticket; the flow takes a snapshot of each display in turn, covers each with an overlay panel,
 * and on finish() cuts the selection out of the chosen display's snapshot. The tests check that
 * one ending counts, that the ticket is released, and that the window active before is active
 * again. The work runs on the virtual queue, so it has to be drained before the results are read.
 */
#include "CaptureFlowFixture.h"

#include "capture/AreaCapture.h"
#include "capture/overlay/RegionSelectionController.h"

using namespace quorvel;

namespace {

// How a case ends: with a rectangle, with a cancel, with a rectangle on a display that has no
// snapshot, or with the input grab refused before there is anything to finish.
enum class Ending { selection, cancel, otherScreen, grabRefused };

struct AreaCase {
    const char* name;
    Ending ending;
    Rect rect;               // global space
    std::size_t screenIndex; // the screen it is dragged on
    int width, height;       // pixels delivered; 0 for nothing
    double scale;
    std::uint32_t colour; // the display's snapshot colour the pixels come from
};

void PrintTo(const AreaCase& c, std::ostream* os) { *os << c.name; }
std::string caseName(const ::testing::TestParamInfo<AreaCase>& param) { return param.param.name; }

class AreaFlow : public test::CaptureFlowFixture, public ::testing::WithParamInterface<AreaCase> {
protected:
    AreaCapture area{p.platform, deliver(), showError()};
    bool grabWorks = true;

    AreaFlow()
    {
        // The lambda reads grabWorks when the grab is tried, so a test can still change it between
        // construction and start().
        area.setInputGrab([this](OverlayPanel&) { return grabWorks; });
    }
    void start()
    {
        // The ticket moves into the flow, and the guard stays active until the flow lets go of it.
        ASSERT_TRUE(guard.begin([this](FlowTicketPtr t) { area.start(std::move(t)); }));
        p.mainQueue.drain();
    }
};

TEST_P(AreaFlow, EndsOnceAndReleasesTheGuard)
{
    const AreaCase& c = GetParam();
    grabWorks = c.ending != Ending::grabRefused;
    start();
    RegionSelectionController* controller = area.regionController();
    if (c.ending == Ending::grabRefused) {
        EXPECT_EQ(controller, nullptr) << "a refused grab ends the flow at once";
    } else {
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(controller->panels().size(), 2u) << "one cover per display";
        EXPECT_TRUE(guard.isActive());
        EXPECT_FALSE(guard.begin([](FlowTicketPtr) { FAIL() << "a second flow ran"; }))
            << "a command while the overlay is up is dropped";
        // A copy, so the new id below reaches only finish() and leaves the fake's own screen list
        // as it was.
        Screen screen = p.screens.list.screens[c.screenIndex];
        if (c.ending == Ending::otherScreen)
            screen.displayID = 9; // attached after the snapshots were taken
        if (c.ending == Ending::cancel)
            controller->finish(std::nullopt, std::nullopt);
        else
            controller->finish(c.rect, screen);
        // This call uses the controller after its first finish(), so its deletion has to be
        // deferred; flushDeletes() below lets it happen.
        controller->finish(c.rect, screen); // a late second ending does nothing
    }
    p.mainQueue.drain();
    flushDeletes();

    EXPECT_FALSE(guard.isActive()) << "the flow's ticket is released";
    EXPECT_EQ(area.regionController(), nullptr);
    EXPECT_TRUE(errors.empty());
    if (c.ending != Ending::grabRefused) {
        EXPECT_EQ(p.workspace.windowActivations, std::vector<std::uint64_t>{0x4200007})
            << "the window active before is active again";
    }
    // A cancel, a drag that is too small and a screen without a snapshot all end silently, with
    // neither an image nor an error.
    if (c.width == 0) {
        EXPECT_TRUE(delivered.empty());
        return;
    }
    ASSERT_EQ(delivered.size(), 1u);
    ASSERT_EQ(delivered[0].size(), 1u);
    const ScaledImage& image = delivered[0][0];
    EXPECT_EQ(image.image.width(), c.width);
    EXPECT_EQ(image.image.height(), c.height);
    EXPECT_EQ(image.scale, c.scale);
    EXPECT_EQ(image.image.pixel(0, 0), c.colour) << "cut from that display's own snapshot";
}

// An opaque alpha byte over a base colour multiplied by the display's id, so one pixel tells which
// snapshot was cut: display 2 gives 0xFF204060.
constexpr std::uint32_t kDisplay1 = 0xFF000000u | 0x102030u;
constexpr std::uint32_t kDisplay2 = 0xFF000000u | (2 * 0x102030u);

INSTANTIATE_TEST_SUITE_P(
    Table, AreaFlow,
    ::testing::Values(
        AreaCase{"primaryAt2x", Ending::selection, {100, 200, 320, 240}, 0, 640, 480, 2.0, kDisplay1},
        AreaCase{"secondaryAt1x", Ending::selection, {1500, 150, 100, 50}, 1, 100, 50, 1.0, kDisplay2},
        AreaCase{"twoPointsIsEnough", Ending::selection, {10, 10, 2.0, 2.0}, 0, 4, 4, 2.0, kDisplay1},
        AreaCase{"underTwoPointsCancels", Ending::selection, {10, 10, 1.5, 300}, 0, 0, 0, 0, 0},
        AreaCase{"clickWithoutMovement", Ending::selection, {10, 10, 0, 0}, 0, 0, 0, 0, 0},
        AreaCase{"escape", Ending::cancel, {}, 0, 0, 0, 0, 0},
        AreaCase{"screenWithoutSnapshot", Ending::otherScreen, {100, 200, 50, 50}, 0, 0, 0, 0, 0},
        AreaCase{"grabHeldByAnotherProgram", Ending::grabRefused, {}, 0, 0, 0, 0, 0}),
    caseName);

class AreaFlowFailure : public test::CaptureFlowFixture {
protected:
    AreaCapture area{p.platform, deliver(), showError()};
};

TEST_F(AreaFlowFailure, SnapshotErrorsEndTheFlowBeforeTheirAlert)
{
    struct Case {
        const char* name;
        std::function<void(test::FakePlatform&)> arrange;
        std::string description;
    };
    // The error for display 2 strikes after display 1 has been captured, so a half-finished set of
    // snapshots must end the flow as well.
    const Case cases[] = {
        {"content", [](test::FakePlatform& f) { f.capture.contentError = Error{"no list"}; }, "no list"},
        {"second display", [](test::FakePlatform& f) { f.capture.displayErrors[2] = Error{"gone"}; }, "gone"},
        {"no display", [](test::FakePlatform& f) { f.capture.content.displays.clear(); },
         "No display found to capture."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so whatever an earlier one broke is put back first,
        // including the display list that the last case empties.
        p.capture.contentError.reset();
        p.capture.displayErrors.clear();
        p.capture.content.displays = {{1, 1440, 900}, {2, 800, 600}};
        errors.clear();
        c.arrange(p);
        ASSERT_TRUE(guard.begin([this](FlowTicketPtr t) { area.start(std::move(t)); }));
        p.mainQueue.drain();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].description, c.description);
        // False means that the ticket was released before the error was shown, so the alert does
        // not block a new capture.
        EXPECT_EQ(activeDuringError, false);
        EXPECT_EQ(area.regionController(), nullptr);
        EXPECT_FALSE(guard.isActive());
    }
    EXPECT_TRUE(delivered.empty());
}

TEST_F(AreaFlowFailure, DisplaysAreCapturedOneAfterAnother)
{
    // A grab that succeeds keeps the overlay up, so this flow has to be ended by finish() below.
    area.setInputGrab([](OverlayPanel&) { return true; });
    ASSERT_TRUE(guard.begin([this](FlowTicketPtr t) { area.start(std::move(t)); }));
    p.mainQueue.drain();
    ASSERT_EQ(p.capture.requests.size(), 2u);
    EXPECT_EQ(p.capture.requests[0].first.display.displayID, 1u);
    EXPECT_EQ(p.capture.requests[1].first.display.displayID, 2u);
    EXPECT_EQ(p.capture.requests[0].second.width, 2880) << "the 2× display at its native size";
    // One content list serves both displays, and it asks for displays without windows.
    ASSERT_EQ(p.capture.contentRequests.size(), 1u);
    EXPECT_EQ(p.capture.contentRequests[0], ContentScope::displaysOnly);
    area.regionController()->finish(std::nullopt, std::nullopt);
    flushDeletes();
    EXPECT_FALSE(guard.isActive());
}

} // namespace

namespace {

TEST_F(AreaFlowFailure, GoingWhileTheOverlayIsUpEndsTheFlow)
{
    // Held by pointer so that it can be destroyed in the middle of the flow.
    auto gone = std::make_unique<AreaCapture>(p.platform, deliver(), showError());
    gone->setInputGrab([](OverlayPanel&) { return true; });
    ASSERT_TRUE(guard.begin([&](FlowTicketPtr t) { gone->start(std::move(t)); }));
    p.mainQueue.drain();
    ASSERT_NE(gone->regionController(), nullptr);
    gone.reset(); // the program ends under the overlay
    // The queue is not drained before these two checks: the destructor itself must release the
    // ticket and reactivate the window.
    EXPECT_FALSE(guard.isActive());
    EXPECT_EQ(p.workspace.windowActivations, std::vector<std::uint64_t>{0x4200007});
    // Work still queued now runs without the object and must neither deliver nor report anything.
    p.mainQueue.drain();
    flushDeletes();
    EXPECT_TRUE(delivered.empty());
    EXPECT_TRUE(errors.empty());
}

} // namespace
