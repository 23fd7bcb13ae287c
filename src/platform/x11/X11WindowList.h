#pragma once

#include "X11Monitors.h"
#include "X11Scales.h"

#include "platform/ScreenCaptureService.h"

#include <xcb/xcb.h>

#include <optional>
#include <vector>

namespace quorvel {

// The window manager's client windows that are viewable, front to back, each
// with its frame (the ancestor directly under the root) in points and pixels.
// Every request of a stage is sent before the first reply is read, so the
// list costs a handful of round trips whatever the number of windows.
class X11WindowList {
public:
    X11WindowList(xcb_connection_t* connection, xcb_window_t root);

    std::vector<WindowInfo> list(const std::vector<X11Monitor>& monitors, const X11Scales& scales);
    // The frame around one client window, or absent when the window is gone.
    std::optional<xcb_window_t> frameOf(xcb_window_t window);

private:
    enum Atom { netClientListStacking, netWmName, utf8String, netWmPid, netWmWindowType, typeDock, typeDesktop, count };
    void internAtoms();
    // For each window, its ancestor just below the root (XCB_WINDOW_NONE when gone).
    std::vector<xcb_window_t> framesOf(const std::vector<xcb_window_t>& windows);

    xcb_connection_t* connection_;
    xcb_window_t root_;
    xcb_atom_t atoms_[count] = {};
    bool interned_ = false;
};

} // namespace quorvel
