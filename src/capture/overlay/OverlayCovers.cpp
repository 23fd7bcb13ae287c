#include "OverlayCovers.h"

#include "CoverPool.h"

#include "platform/Workspace.h"

#include <QWidget>

namespace quorvel {

namespace {
// Neighbouring screens share an edge; a pixel there belongs to the one it begins.
bool holds(const QRectF& rect, QPointF point)
{
    return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() &&
           point.y() < rect.bottom();
}
} // namespace

OverlayCovers::OverlayCovers(Screens& screens, Workspace& workspace, MainQueue& queue)
    : screens_(screens),
      workspace_(workspace),
      queue_(queue),
      grab_([](OverlayPanel& panel) { return panel.grabInput(); }),
      prefill_(queue)
{
}

OverlayCovers::~OverlayCovers()
{
    prefill_.cancel();
    for (const QPointer<OverlayPanel>& panel : panels_)
        delete panel.data();
    panels_.clear();
    // Covers that go without closing (the program ends under them) leave
    // the keyboard where it was, as closing does.
    if (previousWindow_ != 0)
        workspace_.activateWindow(previousWindow_);
}

bool OverlayCovers::begin(const MakeCover& make, std::function<QPointF()> pointer, Shown shown)
{
    previousWindow_ = workspace_.frontmostWindow();
    pointer_ = std::move(pointer);
    shown_ = std::move(shown);
    std::vector<std::function<void()>> fills;
    for (const Screen& screen : screens_.current().screens) {
        Cover cover = make(screen);
        if (!cover.view)
            continue;
        const QRect geometry = screens_.toWindowGeometry(screen.frame);
        OverlayPanel* panel = pool_ ? pool_->take(geometry, screens_.overlayWindows(), screen.scale)
                                    : new OverlayPanel(geometry, screens_.overlayWindows(), screen.scale);
        panel->setContentView(cover.view);
        if (cover.prefill)
            if (QImage* surface = panel->prepareSurface())
                if (auto fill = cover.prefill(*surface))
                    fills.push_back(std::move(fill));
        panels_.push_back(panel);
    }
    if (panels_.empty())
        return false;
    prefill_.start(std::move(fills), [this] { reveal(); });
    return true;
}

void OverlayCovers::reveal()
{
    if (closed_)
        return;
    // Where the pointer is costs a round trip to the window system, which
    // may be busy reading the covers' frames: asked only when there is a choice.
    const std::optional<QPointF> mouse =
        panels_.size() > 1 && pointer_ ? std::optional(pointer_()) : std::nullopt;
    OverlayPanel* key = nullptr;
    for (const QPointer<OverlayPanel>& panel : panels_) {
        panel->orderFront();
        if (!key && mouse && QRectF(panel->placement()).contains(*mouse))
            key = panel;
    }
    if (!key)
        key = panels_.front();
    key->raise();
    // The keys reach the overlay only through the grab: the window manager never focuses it.
    if (!grab_(*key)) {
        shown_(false);
        return;
    }
    key->contentView()->setFocus();
    shown_(true);
}

OverlayPanel* OverlayCovers::panelAt(QPointF native) const
{
    for (const QPointer<OverlayPanel>& panel : panels_)
        if (panel && holds(panel->nativeRect(), native))
            return panel;
    return nullptr;
}

std::optional<QPointF> OverlayCovers::toNative(QPointF point) const
{
    for (const QPointer<OverlayPanel>& panel : panels_)
        if (panel && holds(QRectF(panel->placement()), point))
            return panel->toNative(point - QPointF(panel->placement().topLeft()));
    return std::nullopt;
}

bool OverlayCovers::close()
{
    if (closed_)
        return false;
    closed_ = true;
    prefill_.cancel();
    if (pool_)
        pool_->give(std::move(panels_));
    else
        OverlayPanel::retire(std::move(panels_), queue_);
    panels_.clear();
    if (previousWindow_ != 0) {
        workspace_.activateWindow(previousWindow_);
        previousWindow_ = 0;
    }
    return true;
}

} // namespace quorvel
