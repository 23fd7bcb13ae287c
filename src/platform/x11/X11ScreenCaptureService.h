#pragma once

#include "X11Damage.h"
#include "X11ErrorLog.h"
#include "X11ExcludingCapture.h"
#include "X11PixelGrabber.h"
#include "X11Scales.h"
#include "X11WindowList.h"

#include "platform/BlockingScreenCapture.h"

#include <xcb/xcb.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace quorvel {

// Screen pixels over a connection of its own, so grabs never share Qt's.
// Display grabs use a shared-memory segment kept between captures. Every
// optional extension is asked for only after the server said it has it: a
// request to a missing one would end the connection.
//
// A display capture that leaves windows out (the scrolling session's own
// panel) shows, where those windows lie, what is under them: the windows
// below, read from their Composite storage (a compositor's, or storage made
// for these captures and kept while they go on), or the desktop background.
// A server without Composite cannot give those pixels; there the capture is
// the plain picture of the screen.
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
    // Never resamples: a configured size that is not the native one is an error.
    Result<Image> captureImage(const ContentFilter& filter, const CaptureConfiguration& configuration) override;
    // A display's frame is handed on growing; windows and frames that leave
    // windows out come whole.
    Result<Image> captureGrowing(const ContentFilter& filter, const CaptureConfiguration& configuration,
                                 const Started& started) override;
    // Detaches the shared-memory segment and gives redirected frames back;
    // the next capture takes them anew.
    void releaseCaches() override;

private:
    Result<Image> captureDisplay(const ContentFilter& filter, const CaptureConfiguration& config,
                                 const Started& started);
    Result<Image> captureExcluding(const PixelRect& rect, const std::vector<WindowInfo>& excluding);
    // Gives the redirected frames back once captures that leave windows out stop coming.
    void releaseRedirectsWhenIdle();
    Result<Image> captureWindow(const ContentFilter& filter, const CaptureConfiguration& config);
    // The frame's own pixels from its off-screen storage, or absent when the
    // server cannot give them.
    std::optional<Result<Image>> grabFramePixmap(xcb_window_t frame, const PixelRect& area, bool keepAlpha,
                                                 bool redirect);
    // The frame's area as the root shows it; parts off the screen stay transparent.
    Result<Image> grabFromRoot(const PixelRect& area);
    bool compositorRunning();
    bool coveredOrOffScreen(xcb_window_t frame, const PixelRect& area);
    // Logs the errors of requests whose replies were not waited for.
    void drainErrors() { errors_->drain(connection_); }

    Result<Image> grab(xcb_drawable_t drawable, const PixelRect& rect, bool keepAlpha, const Started& started = {})
    {
        return grabber_->grab(drawable, rect, keepAlpha, started);
    }

    std::mutex mutex_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    int screenNumber_ = 0;
    bool hasShm_ = false;
    bool hasComposite_ = false;
    xcb_atom_t compositorSelection_ = XCB_ATOM_NONE;
    X11Scales scales_;
    std::unique_ptr<X11ErrorLog> errors_;
    std::unique_ptr<X11PixelGrabber> grabber_;
    std::unique_ptr<X11WindowList> windows_;
    std::unique_ptr<X11Damage> damage_;
    std::unique_ptr<X11ExcludingCapture> excluding_;
    std::chrono::steady_clock::time_point lastExcluding_;
    std::condition_variable idle_;
    std::thread releaser_;
    bool stopping_ = false;
};

} // namespace quorvel
