#pragma once

#include "X11Monitors.h"

#include "core/Geometry.h"

#include <cstdint>
#include <map>
#include <vector>

namespace quorvel {

// The one place where the X server's native pixels become points and back.
// Each display shrinks by its own scale around its own origin; window-list
// space has its origin at the primary display's top-left. A display the scale
// table does not know counts as scale 1, as X itself has no notion of scale.
class X11Scales {
public:
    X11Scales() = default;
    explicit X11Scales(std::map<std::uint32_t, double> scales) : scales_(std::move(scales)) {}

    double scaleOf(std::uint32_t displayID) const;
    // Points of a whole display.
    Size pointSize(const X11Monitor& monitor) const;
    // A rectangle of native root pixels in window-list points, through the
    // display that holds its centre (the first one when none does).
    Rect toPoints(const PixelRect& native, const std::vector<X11Monitor>& monitors) const;
    // A source rectangle in display-local points as root pixels, with the
    // pixel size the caller asked for; edges are rounded, so neighbours meet.
    PixelRect toPixels(const Rect& local, const X11Monitor& monitor) const;

private:
    std::map<std::uint32_t, double> scales_;
};

} // namespace quorvel
