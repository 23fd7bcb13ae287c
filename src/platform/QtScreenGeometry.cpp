/*
 * Converts between Qt's screen coordinates, where y grows downward, and a global space with its
 * origin at the primary screen's bottom-left corner and y growing upward. current() lists the
 * screens in that space and toWindowGeometry() takes a rectangle back, so both must flip against
 * the same edge.
 */
#include "QtScreenGeometry.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace quorvel {

ScreenList QtScreenGeometry::current(const std::function<std::uint32_t(const QScreen&)>& idOf)
{
    ScreenList list;
    QList<QScreen*> qscreens = QGuiApplication::screens();
    QScreen* primary = QGuiApplication::primaryScreen();
    if (qscreens.isEmpty() || !primary)
        return list;
    qscreens.removeAll(primary);
    qscreens.prepend(primary);

    const QRect pg = primary->geometry();
    const int primaryBottom = pg.y() + pg.height();
    // With a primary 1080 high at the origin, a screen at y 0 and 1440 high gets the global y 1080
    // - 1440 = -360.
    auto toGlobal = [&](const QRect& r) {
        return Rect{double(r.x() - pg.x()), double(primaryBottom - (r.y() + r.height())), double(r.width()),
                    double(r.height())};
    };
    // Where the pointer is costs a round trip to the window system: asked
    // only when there is a choice.
    QScreen* mainScreen = qscreens.size() == 1 ? primary : QGuiApplication::screenAt(QCursor::pos());
    for (QScreen* q : qscreens) {
        Screen s;
        s.frame = toGlobal(q->geometry());
        s.visibleFrame = toGlobal(q->availableGeometry());
        s.scale = q->devicePixelRatio();
        s.displayID = idOf(*q);
        list.screens.push_back(s);
        if (q == mainScreen)
            list.main = s;
    }
    // screenAt() is null when the pointer lies on no screen; the primary, first in the list, then
    // stands in.
    if (!list.main)
        list.main = list.screens.front();
    return list;
}

QRect QtScreenGeometry::toWindowGeometry(const Rect& global)
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QRect pg = primary ? primary->geometry() : QRect();
    const double bottom = pg.y() + pg.height();
    // Edges are rounded, not sizes, so margins stay exact.
    const int left = int(std::lround(global.x + pg.x())), right = int(std::lround(global.maxX() + pg.x()));
    const int top = int(std::lround(bottom - global.maxY())), low = int(std::lround(bottom - global.y));
    // With the primary at x 0, x 0.4 and width 1.2 give edges 0 and 2, hence width 2.
    return QRect(left, top, right - left, low - top);
}

std::uint32_t QtScreenGeometry::identifierForName(const std::string& name)
{
    // FNV-1a
    std::uint32_t h = 2166136261u;
    for (unsigned char ch : name)
        h = (h ^ ch) * 16777619u;
    return h | 0x80000000u;
}

} // namespace quorvel
