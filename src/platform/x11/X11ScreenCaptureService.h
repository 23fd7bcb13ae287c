#pragma once

#include "platform/BlockingScreenCapture.h"

#include <xcb/xcb.h>

#include <map>
#include <mutex>
#include <optional>

namespace quorvel {

// Screen pixels over a connection of its own, so grabs never share Qt's.
// Display grabs use a shared-memory segment kept between captures.
class X11ScreenCaptureService : public BlockingScreenCapture {
public:
    X11ScreenCaptureService();
    ~X11ScreenCaptureService() override;

    // Points per display come from the screen list's scales; main keeps them current.
    void setDisplayScales(std::map<std::uint32_t, double> scales);

    Capabilities capabilities() const override { return {}; }
    bool preflightAccess() override { return true; } // X11 has no capture permission
    void requestAccess() override {}
    Result<ShareableContent> shareableContent(ContentScope scope) override;
    Result<Image> captureImage(const ContentFilter& filter, const CaptureConfiguration& configuration) override;

private:
    Result<Image> grab(xcb_drawable_t drawable, const PixelRect& rect, bool keepAlpha);
    Result<Image> grabWithoutShm(xcb_drawable_t drawable, const PixelRect& rect, bool keepAlpha);
    // The window manager's frame around a client: its ancestor directly under the root.
    std::optional<xcb_window_t> frameOf(xcb_window_t window);
    bool ensureSegment(std::size_t bytes);
    void releaseSegment();
    double scaleOf(std::uint32_t displayID) const;
    xcb_atom_t atom(const char* name);

    std::mutex mutex_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    bool hasShm_ = false;
    bool hasComposite_ = false;
    bool redirected_ = false;
    std::uint32_t shmSeg_ = 0;
    int shmId_ = -1;
    void* shmAddr_ = nullptr;
    std::size_t shmSize_ = 0;
    std::map<std::uint32_t, double> scales_;
    std::map<std::string, xcb_atom_t> atoms_;
};

} // namespace quorvel
