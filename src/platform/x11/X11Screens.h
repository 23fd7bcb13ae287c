#pragma once

#include "X11Monitors.h"
#include "platform/Screens.h"

#include <QObject>

#include <xcb/xcb.h>

#include <optional>
#include <vector>

class QScreen;

namespace quorvel {

// QScreen geometry converted once into global space, with the RandR identifiers.
class X11Screens : public Screens {
public:
    X11Screens(xcb_connection_t* connection, xcb_window_t root);
    ScreenList current() const override;
    QRect toWindowGeometry(const Rect& global) const override;
    void whenHiddenWindowsGone(const QRect& area, std::function<void()> done) override;

private:
    void watch(QScreen* screen);

    xcb_connection_t* connection_;
    xcb_window_t root_;
    // The monitors as RandR last listed them, asked for again only after Qt
    // saw the screens change: asking costs the main thread a round trip to a
    // server that may be busy with a capture's pixels for milliseconds.
    mutable std::optional<std::vector<X11Monitor>> monitors_;
    QObject context_;
};

} // namespace quorvel
