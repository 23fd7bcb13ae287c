#include "PortalScreenCaptureService.h"

#include "platform/MainQueue.h"
#include "platform/QtScreenGeometry.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace quorvel {

PortalScreenCaptureService::PortalScreenCaptureService(MainQueue& queue, QDBusConnection bus)
    : queue_(queue), screenshot_(queue, std::move(bus))
{
}

Capabilities PortalScreenCaptureService::capabilities() const
{
    Capabilities can;
    can.windowList = false;
    can.windowCapture = false;
    can.globalHotKeys = false;
    return can;
}

std::map<std::uint32_t, DisplayPlacement> PortalScreenCaptureService::placements(QRect* desktop)
{
    std::map<std::uint32_t, DisplayPlacement> out;
    QRect bounds;
    for (const QScreen* q : QGuiApplication::screens()) {
        const QRect g = q->geometry();
        const double s = q->devicePixelRatio();
        out[QtScreenGeometry::identifierForName(q->name().toStdString())] = {
            g, int(std::lround(g.width() * s)), int(std::lround(g.height() * s))};
        bounds = bounds.united(g);
    }
    if (desktop)
        *desktop = bounds;
    return out;
}

void PortalScreenCaptureService::shareableContent(ContentScope, std::function<void(Result<ShareableContent>)> done)
{
    ShareableContent content;
    const QScreen* primary = QGuiApplication::primaryScreen();
    const auto all = placements(nullptr);
    auto add = [&content](std::uint32_t id, const DisplayPlacement& p) {
        content.displays.push_back({id, double(p.logical.width()), double(p.logical.height()), p.pixelWidth,
                                    p.pixelHeight});
    };
    const std::uint32_t primaryID = primary ? QtScreenGeometry::identifierForName(primary->name().toStdString()) : 0;
    if (const auto it = all.find(primaryID); it != all.end())
        add(it->first, it->second);
    for (const auto& [id, p] : all)
        if (id != primaryID)
            add(id, p);
    queue_.async([done = std::move(done), content = std::move(content)]() mutable { done(std::move(content)); });
}

void PortalScreenCaptureService::captureImage(const ContentFilter& filter, const CaptureConfiguration& configuration,
                                              std::function<void(Result<Image>)> done)
{
    if (filter.kind != ContentFilter::Kind::display) {
        queue_.async([done = std::move(done)] {
            done(Error{"This desktop does not let programs capture a single window."});
        });
        return;
    }
    const std::uint32_t id = filter.display.displayID;
    screenshot_.take([this, id, configuration, done = std::move(done)](Result<PortalScreenshot::Picture> picture) {
        if (!picture) {
            done(picture.error());
            return;
        }
        // Where the displays lie is read when the picture arrives, on the main thread.
        QRect desktop;
        const auto all = placements(&desktop);
        const auto it = all.find(id);
        if (it == all.end()) {
            done(Error{"The display is no longer connected."});
            return;
        }
        auto result = std::make_shared<Result<Image>>(Error{""});
        queue_.runInBackground(
            [result, shot = *picture, desktop, where = it->second, configuration] {
                *result = DesktopPictureCut::cut(*shot, desktop, where, configuration);
            },
            [result, done] { done(std::move(*result)); });
    });
}

} // namespace quorvel
