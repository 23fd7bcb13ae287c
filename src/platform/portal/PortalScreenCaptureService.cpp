/*
 * Answers requests for displays and their pictures through the desktop portals. A single picture
 * goes to the screenshot portal; a frame that is part of a run tries the screen-cast stream first
 * and falls back to a screenshot when told the stream can't serve it. Both ways end in the same
 * cropping step, which works in the background. The cast's state, its clock and the idle timer
 * together decide when the stream is started, waited for, given up or closed. Display positions
 * are read afresh from Qt at each step, as screens can change in between.
 */
#include "PortalScreenCaptureService.h"

#include "WaylandScreens.h"

#include "platform/MainQueue.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace quorvel {

namespace {
// Each frame of a run starts this wait again; at four frames a second, one is due every 250 ms, so
// about twelve must fail to come before the cast ends.
constexpr int kCastIdleMs = 3000;
constexpr qint64 kCastFirstFrameMs = 5000;
} // namespace

PortalScreenCaptureService::PortalScreenCaptureService(MainQueue& queue, QDBusConnection bus, UserDefaults& defaults)
    : queue_(queue), screenshot_(queue, bus), cast_(bus, defaults)
{
    castIdle_.setSingleShot(true);
    castIdle_.setInterval(kCastIdleMs);
    // Going back to idle also clears the unavailable state, so the next run tries the portal
    // again.
    QObject::connect(&castIdle_, &QTimer::timeout, [this] {
        cast_.stop();
        castState_ = Cast::idle;
    });
}

const PortalScreenCast::Stream* PortalScreenCaptureService::castStreamOf(std::uint32_t display) const
{
    const auto all = placements(nullptr);
    const auto it = all.find(display);
    if (castState_ != Cast::running || it == all.end())
        return nullptr;
    for (const PortalScreenCast::Stream& stream : cast_.streams()) {
        // A stream without a position is recorded at (0,0), so for a display lying elsewhere that
        // origin counts as unknown and the size alone decides. For a display at (1920,0), a stream
        // of its size matches at (1920,0) or (0,0), but not at (0,1080).
        const bool sameSize = stream.logical.size() == it->second.logical.size();
        const bool placed = !stream.logical.topLeft().isNull() || it->second.logical.topLeft().isNull();
        if (sameSize && (!placed || stream.logical.topLeft() == it->second.logical.topLeft()))
            return &stream;
    }
    return nullptr;
}

bool PortalScreenCaptureService::captureFromCast(const ContentFilter& filter, const CaptureConfiguration& configuration,
                                                 const std::function<void(Result<Image>)>& done)
{
    // Restarted by the retries below as well, so the cast isn't closed while a frame waits for it.
    castIdle_.start();
    if (castState_ == Cast::idle) {
        castState_ = Cast::starting;
        // Runs from the request and not from the user's consent, so time spent in the portal's
        // chooser counts toward the five seconds.
        castClock_.start();
        cast_.start([this](Status started) {
            // The idle timer may have stopped the cast before the answer came; the state is then
            // idle and must stay so.
            if (castState_ == Cast::starting)
                castState_ = started ? Cast::running : Cast::unavailable;
            if (!started)
                qWarning("Quorvel: %s Scrolling captures use screenshots.", started.error().description.c_str());
        });
    }
    // Lasts until the run pauses long enough for the idle timer, so a refusal isn't followed by a
    // new question at every frame.
    if (castState_ == Cast::unavailable)
        return false;
    const PortalScreenCast::Stream* stream = castStreamOf(filter.display.displayID);
    if (castState_ == Cast::running && !stream)
        return false; // the portal casts another output
    const Image frame = stream ? stream->frames->latestFrame() : Image();
    if (frame.isNull()) {
        // A session's first frames wait for the stream, which shows no pointer,
        // rather than mix in screenshots; a stream that never delivers is given up.
        if (castClock_.elapsed() > kCastFirstFrameMs)
            return false;
        const LifeToken::Watch alive = life_.watch();
        // Tries the whole capture again after 50 ms, about a hundred times at most before the
        // limit above. Should the service be gone by then, the retry is dropped and done doesn't
        // run.
        queue_.asyncAfter(0.05, [this, alive, filter, configuration, done] {
            if (alive)
                captureImage(filter, configuration, done);
        });
        return true;
    }
    const auto all = placements(nullptr);
    const auto it = all.find(filter.display.displayID);
    // A frame of another size, as after a change of mode or scale, would be cut in the wrong
    // place, so a screenshot serves instead.
    if (it == all.end() || frame.width() != it->second.pixelWidth || frame.height() != it->second.pixelHeight)
        return false;
    // The stream shows this display alone, so the display's own rectangle stands for the desktop.
    cut(frame.toQImage(), it->second.logical, filter.display.displayID, configuration, done);
    return true;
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
        // Rounded, since fractional scales rarely multiply out exactly: 1536x864 at 1.25 gives
        // 1920x1080.
        out[WaylandScreens::displayIDOf(*q)] = {
            g, int(std::lround(g.width() * s)), int(std::lround(g.height() * s))};
        // Displays at (0,0) of 1920x1080 and at (1920,0) of 1280x720 give a desktop of 3200x1080.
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
    const std::uint32_t primaryID = primary ? WaylandScreens::displayIDOf(*primary) : 0;
    // The primary display is listed first, the others after it in order of identifier.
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
    // The callback is passed by reference and only copied there, so it is still whole for the
    // screenshot when this returns false.
    if (configuration.partOfRun && captureFromCast(filter, configuration, done))
        return;
    screenshot_.take([this, id, configuration, done = std::move(done)](Result<PortalScreenshot::Picture> picture) {
        if (!picture) {
            done(picture.error());
            return;
        }
        // Where the displays lie is read when the picture arrives, on the main thread.
        QRect desktop;
        placements(&desktop);
        cut(**picture, desktop, id, configuration, done);
    });
}

void PortalScreenCaptureService::cut(const QImage& picture, const QRect& desktop, std::uint32_t display,
                                     const CaptureConfiguration& configuration, std::function<void(Result<Image>)> done)
{
    const auto all = placements(nullptr);
    const auto it = all.find(display);
    // The display may have been unplugged while the portal was answering.
    if (it == all.end()) {
        queue_.async([done = std::move(done)] { done(Error{"The display is no longer connected."}); });
        return;
    }
    // Carries the outcome from the background step to the closing one; both hold the pointer, and
    // the first value is overwritten before it is read.
    auto result = std::make_shared<Result<Image>>(Error{""});
    queue_.runInBackground(
        [result, picture, desktop, where = it->second, configuration] {
            *result = DesktopPictureCut::cut(picture, desktop, where, configuration);
        },
        [result, done = std::move(done)] { done(std::move(*result)); });
}

} // namespace quorvel
