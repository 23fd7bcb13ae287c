#include "X11Screens.h"

#include "X11Monitors.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace quorvel {

X11Screens::X11Screens(xcb_connection_t* connection, xcb_window_t root) : connection_(connection), root_(root) {}

ScreenList X11Screens::current() const
{
    ScreenList list;
    QList<QScreen*> qscreens = QGuiApplication::screens();
    QScreen* primary = QGuiApplication::primaryScreen();
    if (qscreens.isEmpty() || !primary)
        return list;
    qscreens.removeAll(primary);
    qscreens.prepend(primary);

    const std::vector<X11Monitor> monitors = X11Monitors::list(connection_, root_);
    const QRect pg = primary->geometry();
    const int primaryBottom = pg.y() + pg.height();
    // Qt places each screen at its native top-left and sizes it in points, so
    // y is flipped against the primary's bottom edge.
    auto toGlobal = [&](const QRect& r) {
        return Rect{double(r.x() - pg.x()), double(primaryBottom - (r.y() + r.height())), double(r.width()),
                    double(r.height())};
    };
    QScreen* mainScreen = QGuiApplication::screenAt(QCursor::pos());
    for (QScreen* q : qscreens) {
        Screen s;
        s.frame = toGlobal(q->geometry());
        s.visibleFrame = toGlobal(q->availableGeometry());
        s.scale = q->devicePixelRatio();
        s.displayID = X11Monitors::identifierFor(0, q->name().toStdString());
        for (const X11Monitor& m : monitors)
            if (m.native.x == q->geometry().x() && m.native.y == q->geometry().y())
                s.displayID = m.displayID;
        list.screens.push_back(s);
        if (q == mainScreen)
            list.main = s;
    }
    if (!list.main)
        list.main = list.screens.front();
    return list;
}

} // namespace quorvel

namespace quorvel {

QRect X11Screens::toWindowGeometry(const Rect& global) const
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QRect pg = primary ? primary->geometry() : QRect();
    const double bottom = pg.y() + pg.height();
    // Edges are rounded, not sizes, so margins stay exact.
    const int left = int(std::lround(global.x + pg.x())), right = int(std::lround(global.maxX() + pg.x()));
    const int top = int(std::lround(bottom - global.maxY())), low = int(std::lround(bottom - global.y));
    return QRect(left, top, right - left, low - top);
}

namespace {
// Whether a mapped top-level window other than the root lies over `area`:
// the server paints the root's background itself when a window above it
// goes, but another program repaints its window in its own time.
bool clientWindowUnder(xcb_connection_t* c, xcb_window_t root, const QRect& area)
{
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!tree)
        return true;
    const int count = xcb_query_tree_children_length(tree);
    const xcb_window_t* children = xcb_query_tree_children(tree);
    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    std::vector<xcb_get_geometry_cookie_t> geometries;
    for (int i = 0; i < count; ++i) {
        attributes.push_back(xcb_get_window_attributes(c, children[i]));
        geometries.push_back(xcb_get_geometry(c, children[i]));
    }
    bool under = false;
    for (int i = 0; i < count; ++i) {
        auto* a = xcb_get_window_attributes_reply(c, attributes[std::size_t(i)], nullptr);
        auto* g = xcb_get_geometry_reply(c, geometries[std::size_t(i)], nullptr);
        if (a && g && a->map_state == XCB_MAP_STATE_VIEWABLE && a->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT &&
            QRect(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width).intersects(area))
            under = true;
        std::free(a);
        std::free(g);
    }
    std::free(tree);
    return under;
}
} // namespace

void X11Screens::whenHiddenWindowsGone(const QRect& area, std::function<void()> done)
{
    // Qt sends the unmap requests on its own connection: flush them and make
    // one round trip, after which the server has taken the windows off the
    // screen and sent the windows below their expose events. Those repaint
    // within a frame; the root's background is already painted by then.
    xcb_connection_t* qtConnection = connection_;
    xcb_flush(qtConnection);
    if (!clientWindowUnder(qtConnection, root_, area)) {
        QTimer::singleShot(0, qApp, std::move(done));
        return;
    }
    constexpr int kOneFrameMs = 17;
    QTimer::singleShot(kOneFrameMs, Qt::PreciseTimer, qApp, std::move(done));
}

} // namespace quorvel
