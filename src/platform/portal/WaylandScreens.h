#pragma once

#include "platform/Screens.h"

class QScreen;

namespace quorvel {

// Qt's Wayland screens (logical geometry and scale) in global space. The
// compositor places and stacks windows itself, so overlays are full-screen
// windows on their outputs.
class WaylandScreens : public Screens {
public:
    // A display's identifier, shared with the portal capture service.
    static std::uint32_t displayIDOf(const QScreen& screen);

    ScreenList current() const override;
    QRect toWindowGeometry(const Rect& global) const override;
    void whenHiddenWindowsGone(const QRect& area, std::function<void()> done) override;
    OverlayWindows overlayWindows() const override { return OverlayWindows::fullScreen; }
    bool windowsKeepSurface() const override { return false; }
    bool canFadeWindows() const override { return false; }
};

} // namespace quorvel
