#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <set>

namespace quorvel {

class X11Damage;

// Top-level frames given off-screen storage for the captures that leave
// windows out, kept so while such captures go on: redirecting a frame makes
// its owner repaint what was covered, which is waited for once, not on every
// frame. The server still shows redirected frames as before.
class X11RedirectedFrames {
public:
    X11RedirectedFrames(xcb_connection_t* connection, X11Damage& damage);
    ~X11RedirectedFrames();

    // The frame has storage whose pixels are current, ours or someone else's
    // (a compositor's, or a client that redirected it by hand).
    void keep(xcb_window_t frame, std::chrono::milliseconds repaintBound);
    // Gives every frame back to plain drawing on the screen.
    void releaseAll();
    bool empty() const { return ours_.empty(); }

private:
    // Has every window of the frame drawn anew; returns the last request's number.
    std::uint64_t askForRepaint(xcb_window_t frame);

    xcb_connection_t* connection_;
    X11Damage& damage_;
    std::set<xcb_window_t> ours_;  // redirected by us
    std::set<xcb_window_t> known_; // already had storage, or ours
};

} // namespace quorvel
