/*
 * Runs the single-window capture from picker to delivery on the fixture's doubles. A flow begins
 * through the guard, grabs the displays, opens the picker over them and takes the ticket along; a
 * chosen window is captured after a short wait and delivered, while a failure goes to the error
 * callback. The tests end the flow at each of these stages and check what was delivered, whether
 * the guard is free, and whether it was still held during the alert.
 */
#include "CaptureFlowFixture.h"

#include "capture/WindowCapture.h"
#include "capture/picker/WindowPickerController.h"

#include <QCoreApplication>

using namespace quorvel;

namespace {

// A capture service whose windows can close between the click and the capture.
class ClosingWindows : public test::FakeCaptureService {
public:
    using FakeCaptureService::FakeCaptureService;
    bool windowClosed = false;
    Result<Image> captureImage(const ContentFilter& filter, const CaptureConfiguration& config) override
    {
        // Display captures still work when the window is gone, so the picker can open before the
        // failure occurs.
        if (filter.kind == ContentFilter::Kind::window && windowClosed)
            return Error{"The window is gone."};
        return FakeCaptureBackend::captureImage(filter, config);
    }
};

class WindowFlow : public test::CaptureFlowFixture {
protected:
    WindowFlow()
    {
        // The flow captures through this class's own service, while the guard was built on the
        // fixture's, so the displays have to be copied across.
        capture.content = p.capture.content;
        capture.content.windows = {{77, {100, 100, 400, 300}, 0, true, "Notes", 4242, "Editor"}};
        picks.setInputGrab([](OverlayPanel&) { return true; });
    }
    void start()
    {
        ASSERT_TRUE(guard.begin([this](FlowTicketPtr t) { picks.start(std::move(t)); }));
        // The picker exists only after the queue has run, and each flow makes a new one, so its
        // beep has to be hooked up again each time.
        p.mainQueue.drain();
        ASSERT_NE(picks.windowPicker(), nullptr);
        picks.windowPicker()->beep = [this] { ++beeps; };
    }
    void end()
    {
        // Queued work goes first, as it may be what closes the overlays; the deletions it posts
        // are then carried out.
        p.mainQueue.drain();
        flushDeletes();
    }

    // These three members depend on each other in this order: the platform refers to the service,
    // and the capture is built on the platform.
    ClosingWindows capture{p.mainQueue};
    Platform platform{p.screens,   capture,     p.hotKeys, p.loginItem, p.defaults,  p.bookmarks, p.paths,
                      p.pasteboard, p.workspace, p.alerts,  p.panels,    p.mainQueue, p.statusItem, p.desktopShortcuts};
    WindowCapture picks{platform, deliver(), showError()};
    int beeps = 0;
};

TEST_F(WindowFlow, AClickedWindowIsCapturedAMomentLaterWithOrWithoutShadow)
{
    for (const bool shadow : {true, false}) {
        SCOPED_TRACE(shadow ? "shadow" : "no shadow");
        delivered.clear();
        capture.requests.clear();
        p.defaults.setBool(Preferences::windowShadow.key, shadow);
        start();
        picks.windowPicker()->finish(capture.content.windows[0]);
        // 0.1 s is short of the 0.15 s wait and the next step brings it to 0.2 s, so the capture
        // must fall between the two.
        p.mainQueue.advance(0.1);
        EXPECT_EQ(capture.requests.size(), 2u) << "nothing captured before 0.15 s: only the two displays";
        EXPECT_TRUE(guard.isActive()) << "the flow holds the guard while it waits";
        p.mainQueue.advance(0.1);
        end();
        ASSERT_EQ(delivered.size(), 1u);
        const ScaledImage& image = delivered[0][0];
        EXPECT_EQ(image.scale, 2.0) << "the window lies on the 2× display";
        // The 400 × 300 point window gives 800 × 600 pixels at scale 2; the shadow adds 160 pixels
        // to each dimension, making 960 × 760.
        EXPECT_EQ(image.image.width(), shadow ? 800 + 160 : 800);
        EXPECT_EQ(image.image.height(), shadow ? 600 + 160 : 600);
        EXPECT_EQ(capture.requests.back().first.window.windowID, 77u);
        EXPECT_FALSE(guard.isActive());
    }
    EXPECT_EQ(beeps, 0);
}

TEST_F(WindowFlow, CancelsEndSilently)
{
    struct Case {
        const char* name;
        std::function<void(WindowPickerController&)> end;
        int beeps;
    };
    const Case cases[] = {
        {"escape", [](WindowPickerController& c) { c.finish(std::nullopt); }, 0},
        {"click on no window", [](WindowPickerController& c) { c.mousePressed(QPointF(-5000, -5000)); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        beeps = 0;
        p.workspace.windowActivations.clear();
        start();
        c.end(*picks.windowPicker());
        end();
        EXPECT_EQ(beeps, c.beeps);
        EXPECT_EQ(picks.windowPicker(), nullptr);
        EXPECT_FALSE(guard.isActive());
        // The window that was active before the flow, set by the fixture, is given back its place
        // exactly once per cancelled picker.
        EXPECT_EQ(p.workspace.windowActivations, std::vector<std::uint64_t>{0x4200007});
    }
    // Requests are not cleared between the cases: two displays for each of two pickers make 4, so
    // no window was captured.
    EXPECT_EQ(capture.requests.size(), 4u) << "only the displays under the two pickers";
    EXPECT_TRUE(delivered.empty());
    EXPECT_TRUE(errors.empty());
}

TEST_F(WindowFlow, AWindowClosedBeforeTheCaptureEndsInTheAlertAndTheNextCaptureWorks)
{
    start();
    picks.windowPicker()->finish(capture.content.windows[0]);
    // Set after the click but before the wait is over, so the window was still there to be picked.
    capture.windowClosed = true;
    p.mainQueue.advance(0.2);
    end();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].description, "The window is gone.");
    // A failed capture reports while holding the ticket; a failed window list, tested below, lets
    // go of it first.
    EXPECT_EQ(activeDuringError, true) << "the flow ends only once the alert is answered";
    EXPECT_FALSE(guard.isActive());
    EXPECT_TRUE(delivered.empty());

    capture.windowClosed = false;
    start();
    picks.windowPicker()->finish(capture.content.windows[0]);
    p.mainQueue.advance(0.2);
    end();
    EXPECT_EQ(delivered.size(), 1u);
    EXPECT_FALSE(guard.isActive());
}

TEST_F(WindowFlow, AListThatCannotBeHadEndsTheFlowBeforeItsAlert)
{
    struct Case {
        const char* name;
        std::function<void(ClosingWindows&)> arrange;
        std::string description;
    };
    const Case cases[] = {
        {"service error", [](ClosingWindows& s) { s.contentError = Error{"no windows"}; }, "no windows"},
        {"no window list on this desktop", [](ClosingWindows& s) { s.caps.windowList = false; },
         "This desktop does not let programs capture a single window."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        // The changes add up: the content error of the first case is still set in the second. That
        // the desktop's text is shown there means the capability is checked before the list is
        // asked for.
        c.arrange(capture);
        ASSERT_TRUE(guard.begin([this](FlowTicketPtr t) { picks.start(std::move(t)); }));
        p.mainQueue.drain();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].description, c.description);
        EXPECT_EQ(activeDuringError, false);
        EXPECT_EQ(picks.windowPicker(), nullptr);
        EXPECT_FALSE(guard.isActive());
    }
}

TEST_F(WindowFlow, AGrabAnotherProgramHoldsEndsTheFlowSilently)
{
    // Replaces the grab that succeeds, set in the constructor. The picker must then close by
    // itself, with no alert and nothing delivered.
    picks.setInputGrab([](OverlayPanel&) { return false; });
    ASSERT_TRUE(guard.begin([this](FlowTicketPtr t) { picks.start(std::move(t)); }));
    end();
    EXPECT_EQ(picks.windowPicker(), nullptr);
    EXPECT_FALSE(guard.isActive());
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(delivered.empty());
}

} // namespace
