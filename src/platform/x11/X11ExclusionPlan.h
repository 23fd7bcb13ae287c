#pragma once

#include "core/Geometry.h"

#include <cstdint>
#include <vector>

namespace quorvel {

// Which pixels of an area the root window already shows rightly when some
// top-level windows are to be left out, and where the others come from.
// A pixel whose topmost window is left out must show the topmost window
// below it that is not, taken from that window's own storage, or the desktop
// background where there is none. A window that supplies any such pixel
// supplies all its visible pixels of the area, so that each window's part of
// the picture is read in one request and never mixes two moments.
class X11ExclusionPlan {
public:
    struct Window {
        std::uint32_t id = 0;
        PixelRect rect; // root coordinates, border included
        bool excluded = false;
    };
    struct Paint {
        std::uint32_t id = 0;
        PixelRect rect;                // the window's rectangle
        std::vector<PixelRect> parts;  // disjoint, inside the area and the window
    };

    // `bottomToTop`: the viewable top-level windows in stacking order.
    X11ExclusionPlan(const std::vector<Window>& bottomToTop, const PixelRect& area);

    // Nothing left out shows in the area: a plain grab of the root is right.
    bool rootSuffices() const { return windows_.empty() && background_.empty(); }
    const std::vector<PixelRect>& fromRoot() const { return root_; }
    const std::vector<Paint>& fromWindows() const { return windows_; } // top to bottom
    const std::vector<PixelRect>& fromBackground() const { return background_; }

private:
    std::vector<PixelRect> root_;
    std::vector<Paint> windows_;
    std::vector<PixelRect> background_;
};

} // namespace quorvel
