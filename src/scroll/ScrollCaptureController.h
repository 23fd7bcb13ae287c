#pragma once

#include "core/Geometry.h"
#include "core/Image.h"
#include "core/LifeToken.h"
#include "platform/RepeatingTimer.h"
#include "platform/ScreenCaptureService.h"
#include "platform/Screens.h"

#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

class ScrollHUDPanel;
class ScrollStitcher;
struct Platform;

// One scrolling capture: captures the selected rectangle four times a second
// while the user scrolls, stitches the frames on the queue's workers, shows
// the progress in a floating panel, and ends once with the tall image
// (Done, Return, the height limit) or with nothing (Cancel, Escape, failure).
class ScrollCaptureController {
public:
    using Completion = std::function<void(std::optional<Image>)>;

    static constexpr double kTickInterval = 0.25;
    static constexpr int kMaxTotalHeight = 24000;
    static constexpr double kHudGap = 12;

    ScrollCaptureController(Platform& platform, Rect rect, Screen screen, Completion completion);
    ~ScrollCaptureController();

    void showHUD();
    void begin();
    void captureTick();
    void doneTapped();
    void cancelTapped();
    bool finished() const { return finished_; }

    // Where the panel of `size` goes for a selection on a screen whose
    // visible area is `visible` (global space).
    static Point hudOrigin(Size size, const Rect& selection, const Rect& visible);
    // "1,234 px — scroll on, then click Done" for a stitched height in pixels.
    static QString statusText(int totalHeightPixels, double scale);

    ScrollHUDPanel* hud() const { return hud_.get(); }

private:
    void integrate(const Image& frame);
    void updateStatus();
    void setHint(const QString& text);
    void endWithImage();
    void composeAndFinish();
    void finish(std::optional<Image> image);
    void tearDown();

    Platform& platform_;
    Rect rect_;
    Screen screen_;
    double scale_;
    Completion completion_;
    std::optional<DisplayInfo> display_;
    std::vector<WindowInfo> excludedWindows_;
    std::unique_ptr<ScrollHUDPanel> hud_;
    std::unique_ptr<RepeatingTimer> timer_;
    std::shared_ptr<ScrollStitcher> stitcher_;
    bool captureInFlight_ = false;
    bool stitching_ = false;           // a frame is with the stitcher on the workers
    bool composeWhenStitched_ = false; // Done came while it was
    bool endAfterFrame_ = false;       // Done came: one last frame, then the image
    bool finished_ = false;
    // Pending callbacks do nothing once the controller is gone.
    LifeToken life_;
};

} // namespace quorvel
