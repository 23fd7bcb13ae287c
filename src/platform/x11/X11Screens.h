#pragma once

#include "platform/Screens.h"

#include <xcb/xcb.h>

namespace quorvel {

// QScreen geometry converted once into global space, with the RandR identifiers.
class X11Screens : public Screens {
public:
    X11Screens(xcb_connection_t* connection, xcb_window_t root);
    ScreenList current() const override;
    QRect toWindowGeometry(const Rect& global) const override;
    void whenHiddenWindowsGone(const QRect& area, std::function<void()> done) override;

private:
    xcb_connection_t* connection_;
    xcb_window_t root_;
};

} // namespace quorvel
