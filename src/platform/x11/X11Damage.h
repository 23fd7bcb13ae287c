#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <map>

namespace quorvel {

// The X Damage extension, enough to learn when a window's owner has drawn.
// The few requests are sent through xcb's generic request interface, as the
// generated binding (libxcb-damage's headers) is not part of the build.
// Used on the capture service's own connection, which selects no other events.
class X11ErrorLog;

class X11Damage {
public:
    X11Damage(xcb_connection_t* connection, X11ErrorLog& errors);

    bool available() const { return available_; }
    // Reports every drawing into the drawable (and, for a window, its inferiors).
    std::uint32_t create(xcb_drawable_t drawable);
    void destroy(std::uint32_t damage);
    // Returns once the drawable has been drawn into after request `after` and a
    // round trip to the server has then brought no further drawing; or once
    // `bound` has passed without any drawing, when there is nothing to redraw;
    // at once when the server refused to create `damage` (the drawable is gone).
    void waitForRepaint(std::uint32_t damage, std::uint64_t after, std::chrono::milliseconds bound);

private:
    // Takes the events that have arrived; true when one reports drawing after `after`.
    bool drawnSince(std::uint32_t damage, std::uint64_t after, bool readSocket);

    xcb_connection_t* connection_;
    X11ErrorLog& errors_;
    // Damage objects whose creation has not been checked yet, with its request's number.
    std::map<std::uint32_t, std::uint64_t> unchecked_;
    bool available_ = false;
    std::uint8_t firstEvent_ = 0;
};

} // namespace quorvel
