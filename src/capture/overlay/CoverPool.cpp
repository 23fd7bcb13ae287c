#include "CoverPool.h"

#include "platform/MainQueue.h"

#include <algorithm>

namespace quorvel {

CoverPool::~CoverPool()
{
    drop_.cancel();
    for (const QPointer<OverlayPanel>& panel : kept_)
        delete panel.data();
}

OverlayPanel* CoverPool::take(const QRect& geometry, OverlayWindows kind, double scale)
{
    auto same = [&](const QPointer<OverlayPanel>& p) { return p && p->fits(geometry, kind, scale); };
    auto it = std::find_if(kept_.begin(), kept_.end(), same);
    if (it == kept_.end())
        return new OverlayPanel(geometry, kind, scale);
    OverlayPanel* panel = it->data();
    kept_.erase(it);
    return panel;
}

void CoverPool::give(std::vector<QPointer<OverlayPanel>> panels)
{
    std::vector<QPointer<OverlayPanel>> retired;
    // Closing a panel ends its native window, and a new one made over another
    // screen than the first comes to that screen only when it shows, which
    // then replaces the surface the first frame was painted into: only the
    // one cover of a single screen is kept.
    const bool single = panels.size() == 1;
    for (QPointer<OverlayPanel>& panel : panels) {
        if (!panel)
            continue;
        panel->orderOut();
        if (QWidget* view = panel->contentView())
            view->deleteLater(); // it may be delivering the event that closed the overlay
        const bool kept = single && panel->keepsSurface() &&
                          std::none_of(kept_.begin(), kept_.end(), [&](const QPointer<OverlayPanel>& k) {
                              return k && k->fits(panel->placement(), OverlayWindows::unmanaged, panel->scale());
                          });
        (kept ? kept_ : retired).push_back(std::move(panel));
    }
    if (!retired.empty())
        OverlayPanel::retire(std::move(retired), queue_);
    drop_.cancel();
    if (kept_.empty())
        return;
    drop_ = queue_.schedule(kKeepSeconds, [this] {
        std::vector<QPointer<OverlayPanel>> dropped = std::move(kept_);
        kept_.clear();
        OverlayPanel::retire(std::move(dropped), queue_);
    });
}

} // namespace quorvel
