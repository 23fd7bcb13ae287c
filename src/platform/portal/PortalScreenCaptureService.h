#pragma once

#include "core/LifeToken.h"
#include "DesktopPictureCut.h"
#include "PortalScreenCast.h"
#include "PortalScreenshot.h"

#include "platform/ScreenCaptureService.h"

#include <QRect>
#include <QElapsedTimer>
#include <QTimer>

#include <map>
#include <memory>

namespace quorvel {

class MainQueue;
class UserDefaults;

// Screen pixels on Wayland, through the desktop portals: the compositor lets
// no program read the screen or list other programs' windows, so displays are
// all this backend can capture, and windows it is asked to leave out stay in
// the picture. Single pictures come from the Screenshot portal. A run of
// frames (a scrolling session's, four a second) reads a screen-cast stream
// instead, which one
// screenshot per frame could not keep up with; the stream starts with the
// first frame, and ends once frames stop coming. Until it delivers, or
// where the desktop has no such portal, those frames are screenshots too.
class PortalScreenCaptureService : public ScreenCaptureService {
public:
    PortalScreenCaptureService(MainQueue& queue, QDBusConnection bus, UserDefaults& defaults);

    Capabilities capabilities() const override;
    bool preflightAccess() override { return true; } // the portal asks the user itself where its desktop wants to
    void requestAccess() override {}
    void shareableContent(ContentScope scope, std::function<void(Result<ShareableContent>)> done) override;
    void captureImage(const ContentFilter& filter, const CaptureConfiguration& configuration,
                      std::function<void(Result<Image>)> done) override;
    void releaseCaches() override {}

    // The displays as Qt sees them now, by the identifiers the screen list uses.
    static std::map<std::uint32_t, DisplayPlacement> placements(QRect* desktop);

private:
    // Serves a capture from the screen-cast stream, starting it if need be;
    // false when the stream cannot serve it and a screenshot must.
    bool captureFromCast(const ContentFilter& filter, const CaptureConfiguration& configuration,
                         const std::function<void(Result<Image>)>& done);
    const PortalScreenCast::Stream* castStreamOf(std::uint32_t display) const;
    void cut(const QImage& picture, const QRect& desktop, std::uint32_t display,
             const CaptureConfiguration& configuration, std::function<void(Result<Image>)> done);

    MainQueue& queue_;
    PortalScreenshot screenshot_;
    PortalScreenCast cast_;
    enum class Cast { idle, starting, running, unavailable } castState_ = Cast::idle;
    QTimer castIdle_;
    QElapsedTimer castClock_;
    LifeToken life_; // what queued callbacks watch
};

} // namespace quorvel
