#pragma once

#include "core/Geometry.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel {

// A RandR monitor in the root window's native pixels.
struct X11Monitor {
    std::uint32_t displayID = 0;
    std::string name;
    PixelRect native;
    bool primary = false;
};

namespace X11Monitors {
// Primary first, then left to right, top to bottom. Without RandR monitors
// the whole root is one display.
std::vector<X11Monitor> list(xcb_connection_t* connection, xcb_window_t root);
// The rule of `list` once the server has answered: `listed` in that order,
// or, when it lists none, the root's area (its present size) as one display.
std::vector<X11Monitor> arranged(std::vector<X11Monitor> listed, int rootWidth, int rootHeight);
// The identifier the screen list and the capture service agree on: the
// monitor's first output, or a number derived from its name.
std::uint32_t identifierFor(std::uint32_t firstOutput, const std::string& name);
} // namespace X11Monitors

} // namespace quorvel
