#include "X11Screens.h"

#include "X11Monitors.h"

#include "platform/QtScreenGeometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QElapsedTimer>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <memory>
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
enum class Under { nothing, ownFrames, others };

// What mapped top-level windows lie over `area`. The server paints the root's
// background itself when a window above it goes, but another program repaints
// its window in its own time. A window manager's frame around one of our own
// hidden windows goes a moment after the window: until then it may still show
// the window's last pixels.
Under windowsUnder(xcb_connection_t* c, xcb_window_t root, const QRect& area, const std::vector<xcb_window_t>& ownFrames)
{
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!tree)
        return Under::others;
    const int count = xcb_query_tree_children_length(tree);
    const xcb_window_t* children = xcb_query_tree_children(tree);
    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    std::vector<xcb_get_geometry_cookie_t> geometries;
    for (int i = 0; i < count; ++i) {
        attributes.push_back(xcb_get_window_attributes(c, children[i]));
        geometries.push_back(xcb_get_geometry(c, children[i]));
    }
    Under under = Under::nothing;
    for (int i = 0; i < count; ++i) {
        auto* a = xcb_get_window_attributes_reply(c, attributes[std::size_t(i)], nullptr);
        auto* g = xcb_get_geometry_reply(c, geometries[std::size_t(i)], nullptr);
        if (a && g && a->map_state == XCB_MAP_STATE_VIEWABLE && a->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT &&
            QRect(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width).intersects(area)) {
            const bool own = std::find(ownFrames.begin(), ownFrames.end(), children[i]) != ownFrames.end();
            if (!own)
                under = Under::others;
            else if (under == Under::nothing)
                under = Under::ownFrames;
        }
        std::free(a);
        std::free(g);
    }
    std::free(tree);
    return under;
}

// The child of the root that holds `window`: the window itself, or the frame a
// window manager put it in.
xcb_window_t topLevelOf(xcb_connection_t* c, xcb_window_t root, xcb_window_t window)
{
    for (int depth = 0; depth < 8; ++depth) {
        auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
        if (!tree)
            return XCB_WINDOW_NONE;
        const xcb_window_t parent = tree->parent;
        std::free(tree);
        if (parent == root || parent == XCB_WINDOW_NONE)
            return window;
        window = parent;
    }
    return XCB_WINDOW_NONE;
}
} // namespace

void X11Screens::whenHiddenWindowsGone(const QRect& area, std::function<void()> done)
{
    // Qt sends the unmap requests on its own connection: flush them; each
    // round trip after that finds the server has taken the windows off the
    // screen and sent the windows below their expose events.
    xcb_flush(connection_);
    std::vector<xcb_window_t> ownFrames;
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->handle() && !window->isVisible() && window->geometry().intersects(area))
            if (xcb_window_t top = topLevelOf(connection_, root_, xcb_window_t(window->winId()));
                top != XCB_WINDOW_NONE && top != xcb_window_t(window->winId()))
                ownFrames.push_back(top);
    // Another program's window repaints within a frame; the root's background is
    // painted at once. Our frames are asked after every millisecond until they
    // have gone: a window manager on a busy desktop takes longer than a frame
    // to take one away, and until then it shows the thumbnail's last pixels.
    // Past the bound the window manager is taken to keep it.
    constexpr int kOneFrameMs = 17;
    constexpr int kFrameBoundMs = 500;
    auto since = std::make_shared<QElapsedTimer>();
    since->start();
    auto check = std::make_shared<std::function<void()>>();
    *check = [this, area, ownFrames, since, done = std::move(done), weak = std::weak_ptr(check)]() mutable {
        const Under u = windowsUnder(connection_, root_, area, ownFrames);
        switch (u) {
        case Under::nothing:
            done();
            return;
        case Under::others:
            QTimer::singleShot(std::max<qint64>(0, kOneFrameMs - since->elapsed()), Qt::PreciseTimer, qApp,
                               std::move(done));
            return;
        case Under::ownFrames:
            if (since->elapsed() >= kFrameBoundMs) {
                done();
                return;
            }
            QTimer::singleShot(1, Qt::PreciseTimer, qApp, [again = weak.lock()] { (*again)(); });
            return;
        }
    };
    QTimer::singleShot(0, qApp, [check] { (*check)(); });
}

} // namespace quorvel
