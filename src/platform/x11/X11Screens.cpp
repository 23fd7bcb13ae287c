#include "X11Screens.h"

#include "X11Monitors.h"

#include "platform/QtScreenGeometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <cstdlib>
#include <vector>

namespace quorvel {

X11Screens::X11Screens(xcb_connection_t* connection, xcb_window_t root) : connection_(connection), root_(root)
{
    auto stale = [this] { monitors_.reset(); };
    QObject::connect(qGuiApp, &QGuiApplication::screenAdded, &context_, [this, stale](QScreen* screen) {
        watch(screen);
        stale();
    });
    QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, &context_, stale);
    QObject::connect(qGuiApp, &QGuiApplication::primaryScreenChanged, &context_, stale);
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
}

void X11Screens::watch(QScreen* screen)
{
    QObject::connect(screen, &QScreen::geometryChanged, &context_, [this] { monitors_.reset(); });
}

ScreenList X11Screens::current() const
{
    if (!monitors_)
        monitors_ = X11Monitors::list(connection_, root_);
    const std::vector<X11Monitor>& monitors = *monitors_;
    return QtScreenGeometry::current([&monitors](const QScreen& q) {
        for (const X11Monitor& m : monitors)
            if (m.native.x == q.geometry().x() && m.native.y == q.geometry().y())
                return m.displayID;
        return X11Monitors::identifierFor(0, q.name().toStdString());
    });
}

QRect X11Screens::toWindowGeometry(const Rect& global) const
{
    return QtScreenGeometry::toWindowGeometry(global);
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
