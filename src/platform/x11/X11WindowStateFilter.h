#pragma once

#include <QAbstractNativeEventFilter>

#include <xcb/xcb.h>

namespace quorvel {

// Keeps the window manager's state changes on our windows that never take
// the focus (the thumbnail, the scrolling HUD) away from Qt. Qt answers each
// of them with a synchronous read of the property, and as the window manager
// sets them right while it maps the window, the X server is busy and each
// read can hold the interface thread for milliseconds. Those windows are
// never minimised or maximised, so the state is of no use to them.
class X11WindowStateFilter : public QAbstractNativeEventFilter {
public:
    explicit X11WindowStateFilter(xcb_connection_t* connection);
    X11WindowStateFilter(xcb_atom_t wmState, xcb_atom_t netWmState);
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    xcb_atom_t wmState_ = XCB_ATOM_NONE;
    xcb_atom_t netWmState_ = XCB_ATOM_NONE;
};

} // namespace quorvel
