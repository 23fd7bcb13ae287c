/*
 * Tells new key presses from auto-repeat by remembering each keycode's state and last release
 * time.
 */
#include "X11HeldKeys.h"

namespace quorvel {

bool X11HeldKeys::press(xcb_keycode_t key, xcb_timestamp_t time)
{
    State& s = keys_[key];
    // Released at 500, then pressed at 500: still a repeat.
    const bool repeat = s.down || (s.releasedAt != 0 && s.releasedAt == time);
    s.down = true;
    return !repeat;
}

bool X11HeldKeys::release(xcb_keycode_t key, xcb_timestamp_t time)
{
    auto it = keys_.find(key);
    if (it == keys_.end() || !it->second.down)
        return false;
    it->second.down = false;
    it->second.releasedAt = time;
    return true;
}

} // namespace quorvel
