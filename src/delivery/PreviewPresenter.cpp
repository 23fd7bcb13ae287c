/*
 * Shows a capture's thumbnail in a small panel near a screen corner for a limited time, and passes
 * clicks, pins and hovering on to handlers. show() first clears away what is there, then reuses a
 * spare panel or makes one and schedules its dismissal. An animated dismissal moves the panel to a
 * list of fading ones until its time is up; an immediate one also clears that list. Panels taken
 * down end up as the single spare or are deleted. Delayed work and panel callbacks check a life
 * token, since they may run after the presenter is gone.
 */
#include "PreviewPresenter.h"

#include "PreviewThumbView.h"
#include "platform/Screens.h"

#include <QPropertyAnimation>

#include <algorithm>

namespace quorvel {

namespace {
// Opacity needs a compositing manager on X11; without one the panel simply
// appears and disappears at the same moments.
void fade(QWidget* panel, double to, double seconds)
{
    // Without a start value the fade begins at the current opacity. The panel is its parent, so it
    // cannot outlive the window it changes.
    auto* animation = new QPropertyAnimation(panel, "windowOpacity", panel);
    animation->setDuration(int(seconds * 1000));
    animation->setEndValue(to);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}
} // namespace

PreviewPresenter::PreviewPresenter(Screens& screens, MainQueue& mainQueue) : screens_(screens), mainQueue_(mainQueue) {}

PreviewPresenter::~PreviewPresenter()
{
    // Has to come before the delete, as it may put the panel into spare_.
    dismiss(false);
    delete spare_.data();
}

Size PreviewPresenter::thumbnailSize(Size p)
{
    Size s = p;
    // The smaller factor makes both sides fit. Four times kMaxWidth by kMaxHeight gives 1/4, thus
    // kMaxWidth by a quarter of kMaxHeight. Smaller captures are not enlarged, but each side is
    // then raised to its minimum alone, which can change the proportions. Both sides must be above
    // zero.
    const double f = std::min(kMaxWidth / p.width, kMaxHeight / p.height);
    if (f <= 1)
        s = {p.width * f, p.height * f};
    return {std::max(s.width, kMinWidth), std::max(s.height, kMinHeight)};
}

Rect PreviewPresenter::frameFor(Size size, const Rect& visible)
{
    return {visible.maxX() - size.width - kMargin, visible.minY() + kMargin, size.width, size.height};
}

std::size_t PreviewPresenter::fadingCount() const
{
    // An entry whose panel was destroyed elsewhere is null and does not count.
    return std::size_t(std::count_if(fadingPanels_.begin(), fadingPanels_.end(), [](auto& p) { return !p.isNull(); }));
}

void PreviewPresenter::orderOut(PreviewThumbView* panel)
{
    if (!panel)
        return;
    panel->hide();
    // A fade still running would go on changing the window kept for reuse.
    for (auto* animation : panel->findChildren<QPropertyAnimation*>())
        animation->stop();
    // One panel at most is kept; with a spare already there, further ones are deleted.
    if (!spare_) {
        panel->setPicture(Image()); // the capture's pixels are not kept for it
        spare_ = panel;
        return;
    }
    panel->deleteLater(); // the panel may be the one delivering this click
}

QImage PreviewPresenter::preparePicture(const Image& image, double scale)
{
    // Written as a negation so that a scale that is not a number is refused as well.
    if (image.isNull() || !(scale > 0))
        return {};
    // The size in points gives the box, and the scale turns it back into pixels. The picture keeps
    // its proportions inside it even where a minimum side has stretched the box.
    const Size points = thumbnailSize({image.width() / scale, image.height() / scale});
    const QSize target =
        QSizeF(image.width(), image.height()).scaled(QSizeF(points.width, points.height) * scale, Qt::KeepAspectRatio).toSize();
    return PreviewThumbView::scaledPicture(image.toQImage(), target);
}

void PreviewPresenter::show(const Image& image, double scale, std::function<void()> onEdit, QImage prepared)
{
    // Clearing first can supply the spare panel taken below, and stops the old timer from hiding
    // the new preview.
    dismiss(false);
    onEdit_ = std::move(onEdit);
    if (image.isNull() || !(scale > 0))
        return;
    const Size size = thumbnailSize({image.width() / scale, image.height() / scale});
    const ScreenList list = screens_.current();
    const std::optional<Screen> screen = list.main ? list.main
                                         : list.screens.empty() ? std::nullopt
                                                                : std::optional<Screen>(list.screens.front());
    if (!screen)
        return;

    const LifeToken::Watch alive = life_.watch();
    // Taken out of spare_, so that orderOut can fill the place again.
    PreviewThumbView* panel = spare_.data();
    spare_.clear();
    const bool reused = panel;
    if (!reused) {
        // A reused panel keeps the click callback it was made with, so the callback looks up
        // onEdit_ at the click and does not capture this call's handler.
        panel = new PreviewThumbView(image, [this, alive] {
            if (!alive)
                return;
            if (onEdit_) {
                auto edit = onEdit_; // the callback may show a new preview
                edit();
            }
            // Checked again because the edit action may have ended the presenter.
            if (alive)
                dismiss(false);
        }, std::move(prepared));
    }
    const QRect where = screens_.toWindowGeometry(frameFor(size, screen->visibleFrame));
    // A fixed size also makes a tiling compositor float the panel rather than tile it.
    panel->setFixedSize(where.size());
    panel->setGeometry(where);
    if (reused) // at its new size, so that a picture prepared for it fits
        panel->setPicture(image, std::move(prepared));
    panel->setPinHandler([this, alive] {
        if (alive)
            pinShown();
    });
    // hover_ is read when the pointer arrives, so a handler set after show() still counts.
    panel->setHoverHandler([this, alive, panel] {
        if (alive && hover_)
            hover_(panel->devicePixelRatioF());
    });
    // No PNG is passed along; whoever needs one encodes it, as PinnedCapture::withPng does.
    shown_ = ScaledImage{image, scale, nullptr};
    // Set before show(), so the panel does not flash up opaque ahead of its fade.
    if (screens_.canFadeWindows())
        panel->setWindowOpacity(0.0);
    panel->show();
    if (screens_.canFadeWindows())
        fade(panel, 1.0, kFadeIn);
    panel_ = panel;

    dismissWork_ = mainQueue_.schedule(kShown, [this, alive] {
        if (alive)
            dismiss(true);
    });
}

void PreviewPresenter::pinShown()
{
    // Taken out first because dismiss() clears shown_. During a fade-out it is already empty, so
    // the panel goes but nothing is pinned.
    std::optional<ScaledImage> shown = std::move(shown_);
    dismiss(false);
    if (shown && pin_)
        pin_(*shown);
}

void PreviewPresenter::dismiss(bool animated)
{
    shown_.reset();
    if (dismissWork_) {
        // A timer left running would dismiss the next preview too early.
        dismissWork_->cancel();
        dismissWork_.reset();
    }
    if (!animated) {
        for (auto& fading : fadingPanels_)
            orderOut(fading.data());
        fadingPanels_.clear();
        if (panel_) {
            PreviewThumbView* p = panel_.data();
            panel_.clear();
            orderOut(p);
        }
        return;
    }
    if (!panel_)
        return;
    QPointer<PreviewThumbView> p = panel_;
    panel_.clear();
    // From here the panel counts as fading, so an immediate dismissal can still find and remove
    // it.
    fadingPanels_.push_back(p);
    if (screens_.canFadeWindows())
        fade(p.data(), 0.0, kFadeOut);
    const LifeToken::Watch alive = life_.watch();
    mainQueue_.asyncAfter(kFadeOut, [this, alive, p] {
        if (!alive)
            return;
        auto it = std::find(fadingPanels_.begin(), fadingPanels_.end(), p);
        // The panel may by now be the spare or show another capture, and must not be hidden for
        // the old one.
        if (it == fadingPanels_.end())
            return; // already removed at once
        fadingPanels_.erase(it);
        orderOut(p.data());
    });
}

void PreviewPresenter::removeForCapture(std::function<void()> gone)
{
    const bool shown = isOnScreen();
    QRect area;
    // The area is gathered before dismiss(), which clears both panel_ and the fading list. With
    // nothing shown, `gone` runs before this returns.
    if (panel_)
        area = panel_->geometry();
    for (const auto& fading : fadingPanels_)
        if (fading)
            area |= fading->geometry();
    dismiss(false);
    if (shown)
        screens_.whenHiddenWindowsGone(area, std::move(gone));
    else
        gone();
}

} // namespace quorvel
