#pragma once

#include <xcb/xcb.h>

#include <map>

namespace quorvel {

// Which grabbed keys are down, so that a held key counts once. With XKB's
// detectable auto-repeat a held key sends presses only; without it, each
// repeat is a release and a press with one timestamp.
class X11HeldKeys {
public:
    // True when this press starts a new hold; false for a repeat.
    bool press(xcb_keycode_t key, xcb_timestamp_t time);
    // False when the key was not down (not one of ours, or already released).
    bool release(xcb_keycode_t key, xcb_timestamp_t time);
    // After a new keyboard mapping no key is known to be down.
    void clear() { keys_.clear(); }

private:
    struct State {
        bool down = false;
        xcb_timestamp_t releasedAt = 0;
    };
    std::map<xcb_keycode_t, State> keys_;
};

} // namespace quorvel
