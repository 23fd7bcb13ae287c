#pragma once

#include "core/Geometry.h"
#include "core/Image.h"
#include "platform/Screens.h"

#include <cstdint>
#include <optional>

namespace quorvel {

// Where a capture's points and pixels meet: the scale a display or a window
// is captured at, and the pixels under a selection.
class CaptureGeometry {
public:
    // A display's scale; the main screen's (else 2) for an unknown one.
    static double backingScale(const ScreenList& screens, std::uint32_t displayID);
    // The scale of the screen under the window's centre, the main screen's (else 2) off every screen.
    static double backingScaleForWindowFrame(const ScreenList& screens, const Rect& windowFrame);
    // The service's own pixel count of a side when it gave one; points ×
    // scale otherwise, rounded, as the points themselves came from a division.
    static int pixels(int native, double points, double scale);
    // A view of the frozen display image under `rect` (global space); absent when under a pixel.
    static std::optional<Image> crop(const Image& image, const Rect& rect, const Screen& screen);
};

} // namespace quorvel
