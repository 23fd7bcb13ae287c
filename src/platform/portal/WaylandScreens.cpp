#include "WaylandScreens.h"

#include "platform/QtScreenGeometry.h"

#include <QCoreApplication>
#include <QScreen>
#include <QTimer>

namespace quorvel {

std::uint32_t WaylandScreens::displayIDOf(const QScreen& screen)
{
    return QtScreenGeometry::identifierForName(screen.name().toStdString());
}

ScreenList WaylandScreens::current() const
{
    return QtScreenGeometry::current(&WaylandScreens::displayIDOf);
}

QRect WaylandScreens::toWindowGeometry(const Rect& global) const
{
    return QtScreenGeometry::toWindowGeometry(global);
}

void WaylandScreens::whenHiddenWindowsGone(const QRect&, std::function<void()> done)
{
    // A compositor tells a program nothing about other surfaces: the hidden
    // window's surface is gone once Qt's requests are sent, and the
    // compositor shows the outcome in its next frames.
    constexpr int kThreeFramesMs = 50;
    QTimer::singleShot(kThreeFramesMs, Qt::PreciseTimer, qApp, std::move(done));
}

} // namespace quorvel
