/*
 * Runs a scrolling capture from the panel to the finished image as a chain of callbacks. begin()
 * finds the display, collects the windows to leave out and starts the timer; captureTick() asks
 * for a frame, and integrate() has it stitched in the background and then updates the panel or
 * ends the capture. showHUD() has to come before begin() for the panel to be left out by its own
 * window id. finished_ stops new work, captureInFlight_ admits one frame at a time, and each
 * ending goes through finish().
 */
#include "ScrollCaptureController.h"

#include "ScrollHUDPanel.h"
#include "ScrollHUDView.h"
#include "ScrollStitcher.h"

#include "capture/DisplayCapture.h"
#include "platform/MainQueue.h"
#include "platform/Platform.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLocale>

#include <algorithm>

namespace quorvel {

namespace {
const QString kMisaligned = QStringLiteral("Couldn't align \u2014 scroll a bit slower.");
const QString kStalled = QStringLiteral("Couldn't align for a while \u2014 scroll slower, or leave out what moves.");
constexpr int kStalledFrames = 4; // a second of the view changing with nothing stitched
}

ScrollCaptureController::ScrollCaptureController(Platform& platform, Rect rect, Screen screen, Completion completion)
    : platform_(platform),
      rect_(rect),
      screen_(screen),
      scale_(screen.scale),
      completion_(std::move(completion))
{
}

ScrollCaptureController::~ScrollCaptureController() = default;

// Here y grows upwards. Take a panel 100 high, a visible area from 0 to 800 and a selection from
// 50 to 450: below gives -62, which is off the screen, so it goes above at 462. With a selection
// up to 750, above would reach 862, so it goes inside at 62.
Point ScrollCaptureController::hudOrigin(Size size, const Rect& selection, const Rect& visible)
{
    double y = selection.minY() - size.height - kHudGap; // below the selection
    if (y < visible.minY())
        y = selection.maxY() + kHudGap; // above it
    if (y + size.height > visible.maxY())
        y = selection.minY() + kHudGap; // inside, near its bottom edge
    double x = std::max(selection.midX() - size.width / 2, visible.minX() + 8);
    // The right edge is applied last, so it wins where the visible area is too narrow for the
    // panel and both margins.
    x = std::min(x, visible.maxX() - size.width - 8);
    return {x, y};
}

QString ScrollCaptureController::statusText(int totalHeightPixels, double scale)
{
    // 3000 pixels at scale 2 are shown as 1500, with any fraction dropped. A scale of zero or less
    // shows the pixels themselves instead of dividing.
    const qlonglong points = scale > 0 ? qlonglong(totalHeightPixels / scale) : totalHeightPixels;
    return QLocale().toString(points) + QStringLiteral(" px \u2014 scroll on, then click Done");
}

void ScrollCaptureController::showHUD()
{
    hud_ = std::make_unique<ScrollHUDPanel>();
    ScrollHUDView* view = hud_->view();
    // The guard keeps a click or key from reaching a controller that is already gone. Escape and
    // Cancel share one handler.
    view->onEscape = view->onCancel = life_.guard([this] { cancelTapped(); });
    view->onDone = life_.guard([this] { doneTapped(); });
    const Size size{double(ScrollHUDView::kWidth), double(ScrollHUDView::kHeight)};
    const Point origin = hudOrigin(size, rect_, screen_.visibleFrame);
    hud_->setGeometry(platform_.screens.toWindowGeometry({origin.x, origin.y, size.width, size.height}));
    hud_->show();
    hud_->raise();
}

void ScrollCaptureController::begin()
{
    platform_.capture.shareableContent(
        ContentScope::displaysAndWindows, life_.guard([this](Result<ShareableContent> content) {
            // Cancel or Done may have been clicked before this answer came.
            if (finished_)
                return;
            if (content)
                for (const DisplayInfo& d : content->displays)
                    if (d.displayID == screen_.displayID) {
                        display_ = d;
                        break;
                    }
            // An error answer and an unknown display both end here without an image. display_ is
            // filled from content alone, so with begin() called once, the code below may rely on
            // content holding a value.
            if (!display_) {
                tearDown();
                finish(std::nullopt);
                return;
            }
            // Our own windows are left out of every frame. The panel goes by its own
            // id: the window manager may list it only a while after it is shown.
            const std::int64_t pid = QCoreApplication::applicationPid();
            for (const WindowInfo& w : content->windows)
                if (w.processID == pid)
                    excludedWindows_.push_back(w);
            if (hud_) {
                const auto panel = std::uint32_t(hud_->winId());
                // The panel is added by hand only if the list above did not already contain it.
                if (std::none_of(excludedWindows_.begin(), excludedWindows_.end(),
                                 [panel](const WindowInfo& w) { return w.windowID == panel; }))
                    excludedWindows_.push_back(WindowInfo{.windowID = panel, .processID = pid});
            }
            // The first frame is taken at once instead of after the first interval.
            captureTick();
            timer_ = std::make_unique<RepeatingTimer>(platform_.mainQueue, kTickInterval,
                                                      life_.guard([this] { captureTick(); }));
        }));
}

void ScrollCaptureController::captureTick()
{
    // A tick that falls while a frame is still on its way is skipped.
    if (finished_ || captureInFlight_ || !display_)
        return;
    // Stays set until the frame is stitched, not just captured. Frames thus reach the stitcher one
    // at a time and in order.
    captureInFlight_ = true;
    DisplayCapture::captureRegion(platform_.capture, platform_.screens.current(), *display_, excludedWindows_, rect_,
                                 screen_, life_.guard([this](Result<Image> frame) {
                                     if (!frame) {
                                         captureInFlight_ = false; // the next tick tries again
                                         // Done was waiting for this frame. Its failure costs just
                                         // the last piece, and what is stitched so far becomes the
                                         // image.
                                         if (endAfterFrame_ && !finished_)
                                             endWithImage();
                                         return;
                                     }
                                     integrate(*frame);
                                 }));
}

void ScrollCaptureController::integrate(const Image& frame)
{
    // The capture was cancelled while this frame was on its way.
    if (finished_) {
        captureInFlight_ = false;
        return;
    }
    // Stitching reads every row of the frame: it runs on the workers, and the
    // stitcher is touched there only while this frame is in flight.
    struct Outcome {
        bool created = false;
        std::optional<ScrollStitcher::AppendResult> result;
        bool stalled = false;
    };
    auto outcome = std::make_shared<Outcome>();
    // The worker gets its own reference in a shared box. It can fill the box with a new stitcher
    // without touching stitcher_, and the stitcher stays alive if the controller goes away
    // meanwhile.
    auto holder = std::make_shared<std::shared_ptr<ScrollStitcher>>(stitcher_);
    stitching_ = true;
    platform_.mainQueue.runInBackground(
        [holder, outcome, frame] {
            if (!*holder) {
                // The first frame creates the stitcher. If that fails, the box stays empty and the
                // next frame tries again.
                std::unique_ptr<ScrollStitcher> created = ScrollStitcher::create(frame, kMaxTotalHeight);
                *holder = std::shared_ptr<ScrollStitcher>(std::move(created));
                outcome->created = bool(*holder);
            } else {
                outcome->result = (*holder)->append(frame);
                outcome->stalled = (*holder)->stalledFrames() >= kStalledFrames;
            }
        },
        life_.guard([this, holder, outcome] {
            stitching_ = false;
            captureInFlight_ = false;
            // Members change only here, in the completion, never in the background part.
            if (outcome->created)
                stitcher_ = *holder;
            // stitching_ is already cleared above, so endWithImage() composes directly, with the
            // last frame included.
            if (endAfterFrame_ && !finished_) {
                endWithImage();
                return;
            }
            // Must come before the check of finished_: endWithImage() has already set that through
            // tearDown(), and returning early would lose the image and never run the completion.
            if (composeWhenStitched_) {
                composeAndFinish();
                return;
            }
            if (finished_)
                return;
            if (outcome->created) {
                updateStatus();
                return;
            }
            // Neither created nor appended: creating the stitcher failed, and there is nothing to
            // show.
            if (!outcome->result)
                return;
            switch (outcome->result->kind) {
            case ScrollStitcher::AppendKind::appended:
            case ScrollStitcher::AppendKind::restarted:
                setHint(QString());
                updateStatus();
                break;
            // A view that stands still leaves the last hint in place, unless the stitcher has
            // counted enough stalled frames.
            case ScrollStitcher::AppendKind::unchanged:
                if (outcome->stalled)
                    setHint(kStalled);
                break;
            case ScrollStitcher::AppendKind::misaligned:
                setHint(outcome->stalled ? kStalled : kMisaligned);
                break;
            // The height limit ends the capture by itself, without waiting for Done.
            case ScrollStitcher::AppendKind::full:
                setHint(QString());
                updateStatus();
                endWithImage();
                break;
            }
        }));
}

void ScrollCaptureController::updateStatus()
{
    if (stitcher_ && hud_)
        hud_->view()->statusLabel()->setText(statusText(stitcher_->totalHeight(), scale_));
}

void ScrollCaptureController::setHint(const QString& text)
{
    if (hud_)
        hud_->view()->hintLabel()->setText(text);
}

void ScrollCaptureController::doneTapped()
{
    // A second click on Done changes nothing while the last frame is awaited.
    if (finished_ || endAfterFrame_)
        return;
    // What the screen shows as Done is clicked belongs in the image: one last
    // frame first (or the one already on its way), then the image.
    endAfterFrame_ = true;
    if (!captureInFlight_)
        captureTick();
    // No frame could be started, for instance because begin() has not found the display yet.
    // Nothing would call back later, so the capture ends now.
    if (!captureInFlight_)
        endWithImage();
}

void ScrollCaptureController::cancelTapped()
{
    // Cancel still works after Done while the last frame is awaited; that frame's callback then
    // finds finished_ set and drops it.
    if (finished_)
        return;
    tearDown();
    finish(std::nullopt);
}

void ScrollCaptureController::endWithImage()
{
    // The panel goes away before the composing, so nothing can be clicked during it.
    tearDown();
    if (stitching_)
        composeWhenStitched_ = true; // the stitcher is busy with the last frame
    else
        composeAndFinish();
}

void ScrollCaptureController::composeAndFinish()
{
    composeWhenStitched_ = false;
    // No frame was ever stitched, so there is no image to give.
    if (!stitcher_) {
        finish(std::nullopt);
        return;
    }
    // Composing copies up to 24,000 rows: on the workers too.
    auto image = std::make_shared<std::optional<Image>>();
    // The worker holds its own reference to the stitcher, so composing can run to its end even if
    // the controller is destroyed. The guard then drops the image.
    platform_.mainQueue.runInBackground([stitcher = stitcher_, image] { *image = stitcher->compose(); },
                                        life_.guard([this, image] { finish(*image); }));
}

void ScrollCaptureController::finish(std::optional<Image> image)
{
    if (!completion_)
        return; // the completion runs exactly once
    // Moved into a local first, since the call may destroy this controller; no member may be used
    // after it. A moved-from std::function has no specified state, hence the explicit nullptr.
    Completion completion = std::move(completion_);
    completion_ = nullptr;
    completion(std::move(image));
}

void ScrollCaptureController::tearDown()
{
    finished_ = true;
    timer_.reset();
    // hud_ is null from here on, which updateStatus() and setHint() check for. A second call finds
    // nothing left to hide.
    if (hud_) {
        hud_->hide();
        hud_.release()->deleteLater(); // this may run inside one of its buttons' clicks
    }
}

} // namespace quorvel
