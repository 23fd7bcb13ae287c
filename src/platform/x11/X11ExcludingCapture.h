#pragma once

#include "X11ExclusionPlan.h"
#include "X11RedirectedFrames.h"

#include "core/Image.h"
#include "core/Result.h"
#include "platform/ScreenCaptureService.h"

#include <xcb/xcb.h>

#include <vector>

namespace quorvel {

class X11Damage;
class X11PixelGrabber;
class X11WindowList;

// A rectangle of the screen as it would look without some windows: where they
// lie, the windows below them are read from their Composite storage, and the
// desktop background (or black) where there is no window. Needs Composite
// 0.2; used under the capture service's lock, on its connection.
class X11ExcludingCapture {
public:
    X11ExcludingCapture(xcb_connection_t* connection, xcb_window_t root, X11PixelGrabber& grabber,
                        X11WindowList& windows, X11Damage& damage);

    // `compositor`: a compositing manager keeps every frame's storage, so
    // none is made here.
    Result<Image> capture(const PixelRect& rect, const std::vector<WindowInfo>& excluding, bool compositor);
    // Frames given storage by earlier captures keep it until this is called.
    bool holdsFrames() const { return !redirects_.empty(); }
    void releaseFrames() { redirects_.releaseAll(); }

private:
    // The viewable top-level windows, bottom to top.
    std::vector<X11ExclusionPlan::Window> topLevels();
    void paintBackground(Image& out, const PixelRect& area, const std::vector<PixelRect>& parts);

    xcb_connection_t* connection_;
    xcb_window_t root_;
    X11PixelGrabber& grabber_;
    X11WindowList& windows_;
    X11RedirectedFrames redirects_;
    xcb_atom_t rootPixmapAtom_ = XCB_ATOM_NONE;
};

} // namespace quorvel
