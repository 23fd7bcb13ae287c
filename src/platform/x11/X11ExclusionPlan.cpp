#include "X11ExclusionPlan.h"

#include <QRegion>

namespace quorvel {

namespace {
QRect toQRect(const PixelRect& r)
{
    return {r.x, r.y, r.width, r.height};
}

std::vector<PixelRect> rects(const QRegion& region)
{
    std::vector<PixelRect> out;
    for (const QRect& r : region)
        out.push_back({r.x(), r.y(), r.width(), r.height()});
    return out;
}
} // namespace

X11ExclusionPlan::X11ExclusionPlan(const std::vector<Window>& bottomToTop, const PixelRect& area)
{
    const QRegion whole(toQRect(area));
    QRegion aboveAny;      // covered by some window higher up
    QRegion aboveIncluded; // covered by a window that is kept, higher up
    QRegion hidden;        // pixels whose topmost window is left out
    struct Own {
        const Window* window;
        QRegion region; // where this window is the topmost one kept
    };
    std::vector<Own> owners;
    for (auto it = bottomToTop.rbegin(); it != bottomToTop.rend(); ++it) {
        const QRegion here = whole.intersected(toQRect(it->rect));
        if (here.isEmpty())
            continue;
        if (it->excluded) {
            hidden += here - aboveAny;
        } else {
            const QRegion own = here - aboveIncluded;
            if (!own.isEmpty())
                owners.push_back({&*it, own});
            aboveIncluded += here;
        }
        aboveAny += here;
    }
    if (hidden.isEmpty()) {
        root_ = {area};
        return;
    }
    QRegion fromRoot = whole;
    for (const Own& o : owners) {
        if (!o.region.intersects(hidden))
            continue;
        windows_.push_back({o.window->id, o.window->rect, rects(o.region)});
        fromRoot -= o.region;
    }
    const QRegion background = hidden - aboveIncluded;
    background_ = rects(background);
    root_ = rects(fromRoot - background);
}

} // namespace quorvel
