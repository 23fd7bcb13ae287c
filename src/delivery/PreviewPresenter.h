#pragma once

#include "core/LifeToken.h"
#include "PreviewThumbView.h"
#include "core/Geometry.h"
#include "core/Image.h"
#include "core/ScaledImage.h"
#include "platform/MainQueue.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

class Screens;

// The floating thumbnail after each capture: bottom-right of the main
// screen, six seconds, a click opens the editor.
class PreviewPresenter {
public:
    static constexpr double kMaxWidth = 260, kMaxHeight = 180, kMinWidth = 60, kMinHeight = 40, kMargin = 16;
    static constexpr double kFadeIn = 0.2, kShown = 6.0, kFadeOut = 0.25;

    PreviewPresenter(Screens& screens, MainQueue& mainQueue);
    ~PreviewPresenter();

    // `prepared` is preparePicture's result for this image, made on a worker.
    void show(const Image& image, double scale, std::function<void()> onEdit, QImage prepared = {});
    // The thumbnail's picture for a capture of this scale, for a screen of
    // the same scale; safe on any thread.
    static QImage preparePicture(const Image& image, double scale);
    void dismiss(bool animated);
    // Takes the thumbnail off the screen at once before a capture; `gone`
    // runs once nothing of it can be in the capture.
    void removeForCapture(std::function<void()> gone);

    // Fitted into 260 × 180 points, never enlarged, at least 60 × 40.
    static Size thumbnailSize(Size capturePoints);
    // 16 points in from the right and bottom of the visible frame.
    static Rect frameFor(Size size, const Rect& visibleFrame);

    PreviewThumbView* panel() const { return panel_.data(); }
    // Whether a thumbnail is on screen, showing or fading.
    bool isOnScreen() const { return panel_ || fadingCount() > 0; }
    std::size_t fadingCount() const;
    const std::function<void()>& onEdit() const { return onEdit_; }
    // What the thumbnail menu's "Pin" does with the capture shown.
    void setPinHandler(std::function<void(const ScaledImage&)> pin) { pin_ = std::move(pin); }
    // What the pointer's coming onto the thumbnail sets off, given the
    // thumbnail's device pixel ratio: an editor is likely to follow.
    void setHoverHandler(std::function<void(qreal)> hover) { hover_ = std::move(hover); }
    // The thumbnail's "Pin", as its menu calls it.
    void pinShown();
    // The pixels of the capture on screen, which the thumbnail holds anyway,
    // so its edit action need not decode them again; null once it is gone.
    Image shownImage() const { return panel_ && shown_ ? shown_->image : Image(); }

private:
    void orderOut(PreviewThumbView* panel);

    Screens& screens_;
    MainQueue& mainQueue_;
    QPointer<PreviewThumbView> panel_;
    std::vector<QPointer<PreviewThumbView>> fadingPanels_;
    // One hidden window kept for the next thumbnail: making one costs the
    // main thread several milliseconds, up to 15 on a busy desktop.
    QPointer<PreviewThumbView> spare_;
    std::optional<TaskHandle> dismissWork_;
    std::function<void()> onEdit_;
    std::function<void(const ScaledImage&)> pin_;
    std::function<void(qreal)> hover_;
    std::optional<ScaledImage> shown_; // the capture on the thumbnail, for "Pin"
    LifeToken life_; // what queued callbacks hold weakly
};

} // namespace quorvel
