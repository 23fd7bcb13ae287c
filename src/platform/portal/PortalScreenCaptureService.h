#pragma once

#include "DesktopPictureCut.h"
#include "PortalScreenshot.h"

#include "platform/ScreenCaptureService.h"

#include <QRect>

#include <map>

namespace quorvel {

class MainQueue;

// Screen pixels on Wayland, through the desktop's Screenshot portal: the
// compositor lets no program read the screen or list other programs'
// windows, so displays are all this backend can capture, and the windows it
// is asked to leave out stay in the picture.
class PortalScreenCaptureService : public ScreenCaptureService {
public:
    PortalScreenCaptureService(MainQueue& queue, QDBusConnection bus);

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
    MainQueue& queue_;
    PortalScreenshot screenshot_;
};

} // namespace quorvel
