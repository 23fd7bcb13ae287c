#include "X11Screens.h"

#include "X11Monitors.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdlib>

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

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

void X11Screens::whenHiddenWindowsGone(std::function<void()> done)
{
    // Qt sends the unmap requests on its own connection: flush them and make
    // one round trip, after which the server has taken the windows off the
    // screen and sent the windows below their expose events. Those repaint
    // within a frame.
    xcb_connection_t* qtConnection = connection_;
    xcb_flush(qtConnection);
    free(xcb_get_input_focus_reply(qtConnection, xcb_get_input_focus(qtConnection), nullptr));
    constexpr int kOneFrameMs = 17;
    QTimer::singleShot(kOneFrameMs, Qt::PreciseTimer, qApp, std::move(done));
}

} // namespace quorvel
