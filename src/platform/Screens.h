#pragma once

#include "core/Geometry.h"

#include <QRect>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace quorvel {

// One display as the program sees it, already in global space (points,
// y up, origin at the primary display's bottom-left).
struct Screen {
    Rect frame;
    Rect visibleFrame;
    double scale = 1.0;          // device pixels per point
    std::uint32_t displayID = 0; // agrees with ScreenCaptureService's DisplayInfo::displayID
    bool operator==(const Screen&) const = default;
};

// A value snapshot: capture work takes one on the main thread and reads it anywhere.
struct ScreenList {
    std::vector<Screen> screens; // primary first
    std::optional<Screen> main;  // the screen with the keyboard focus or pointer
};

// How an overlay comes to lie over everything: a window the window manager
// never sees, placed by the program (X11), or a full-screen window the
// compositor places on its output and gives the keyboard (Wayland).
enum class OverlayWindows { unmanaged, fullScreen };

class Screens {
public:
    virtual ~Screens() = default;
    virtual ScreenList current() const = 0;
    // A global-space rectangle in the window system's own coordinates, for
    // placing a window there.
    virtual QRect toWindowGeometry(const Rect& global) const = 0;
    // Calls `done` on the main thread once the windows this program hid are
    // off the screen and what lay under them in `area` (window-system
    // coordinates) has had a frame to repaint.
    virtual void whenHiddenWindowsGone(const QRect& area, std::function<void()> done) = 0;
    virtual OverlayWindows overlayWindows() const { return OverlayWindows::unmanaged; }
    // Whether a window keeps one drawing surface from paint to paint, made
    // when its size is set (X11), so that it can be readied before the window
    // is shown; a Wayland window takes its buffers as it paints.
    virtual bool windowsKeepSurface() const { return true; }
    // Whether a top-level window's opacity can be animated (not on Wayland).
    virtual bool canFadeWindows() const { return true; }
};

} // namespace quorvel
