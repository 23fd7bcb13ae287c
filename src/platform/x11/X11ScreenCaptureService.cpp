/*
 * Answers listing and capture requests over a single xcb connection, with mutex_ held for the
 * whole of each request. A display is read from the root window, or put together by the excluding
 * capture when windows are to be left out; a window is read from its off-screen pixmap if it has
 * or needs one, else from the root. The excluding capture may leave frames redirected, and a
 * background thread gives them back once no such capture has come for a while. The connection's
 * state is tested before and after the work, since it can break in between.
 */
#include "X11ScreenCaptureService.h"

#include "X11Reply.h"

#include "X11Monitors.h"

#include <xcb/composite.h>
#include <xcb/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace quorvel {

namespace {

bool present(xcb_connection_t* c, xcb_extension_t* extension)
{
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(c, extension);
    return data && data->present;
}

// The result points into the given vector and is valid only as long as that vector is left alone.
const X11Monitor* monitorFor(const std::vector<X11Monitor>& monitors, std::uint32_t id)
{
    for (const X11Monitor& m : monitors)
        if (m.displayID == id)
            return &m;
    return nullptr;
}

// An empty inner rectangle is refused too. On a display 1920 wide, x 1900 with width 40 ends at
// 1940 and fails.
bool inside(const PixelRect& inner, const PixelRect& outer)
{
    return inner.width > 0 && inner.height > 0 && inner.intersected(outer) == inner;
}

const Error kUnreachable{"The X display could not be reached."};
// How long a covered window's owner may take to repaint before the capture
// goes ahead with what is there; a window with nothing to redraw reaches it.
constexpr auto kRepaintBound = std::chrono::milliseconds(1000);
const Error kWindowGone{"The window is no longer open."};
// How long frames stay redirected after the last capture that needed them.
constexpr auto kKeepRedirects = std::chrono::seconds(1);

} // namespace

X11ScreenCaptureService::X11ScreenCaptureService()
{
    connection_ = xcb_connect(nullptr, &screenNumber_);
    // xcb_connect hands back an object even on failure, and that too must be disconnected. The
    // null connection_ then makes later calls answer kUnreachable.
    if (xcb_connection_has_error(connection_)) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
        return;
    }
    auto it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber_ && it.rem; ++i)
        xcb_screen_next(&it);
    root_ = it.data->root;
    // The order matters: damage_ and grabber_ are given *errors_, and excluding_ is given the
    // grabber, the window list and the damage object, so each must exist before its user.
    errors_ = std::make_unique<X11ErrorLog>(X11ErrorLog::extensionsOf(connection_));
    windows_ = std::make_unique<X11WindowList>(connection_, root_);
    damage_ = std::make_unique<X11Damage>(connection_, *errors_);
    if (present(connection_, &xcb_shm_id)) {
        auto shm = reply(xcb_shm_query_version_reply(connection_, xcb_shm_query_version(connection_), nullptr));
        hasShm_ = shm != nullptr;
    }
    grabber_ = std::make_unique<X11PixelGrabber>(connection_, hasShm_, *errors_);
    excluding_ = std::make_unique<X11ExcludingCapture>(connection_, root_, *grabber_, *windows_, *damage_);
    if (present(connection_, &xcb_composite_id)) {
        // NameWindowPixmap came with 0.2.
        auto comp = reply(xcb_composite_query_version_reply(
            connection_, xcb_composite_query_version(connection_, 0, 4), nullptr));
        // 0.1 is too old, while 0.2 and 1.0 pass. Without this, windows are taken from the root
        // only.
        hasComposite_ = comp && (comp->major_version > 0 || comp->minor_version >= 2);
    }
    // A compositing manager owns this selection for its screen, such as _NET_WM_CM_S0. The atom is
    // created if missing, so a compositor started later is still noticed when the owner is asked
    // for.
    const std::string selection = "_NET_WM_CM_S" + std::to_string(screenNumber_);
    auto cm = reply(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, std::uint16_t(selection.size()), selection.c_str()), nullptr));
    compositorSelection_ = cm ? cm->atom : xcb_atom_t(XCB_ATOM_NONE);
    drainErrors();
}

X11ScreenCaptureService::~X11ScreenCaptureService()
{
    if (!connection_)
        return;
    {
        // The flag is set under the lock so that the releaser cannot test it and then miss the
        // wake-up. The lock must be gone before the join, because the thread needs it to leave its
        // wait.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    idle_.notify_all();
    if (releaser_.joinable())
        releaser_.join();
    // Users go before what they refer to, and all of them before the connection they send requests
    // on.
    excluding_.reset();
    grabber_.reset();
    windows_.reset();
    damage_.reset();
    xcb_disconnect(connection_);
}

void X11ScreenCaptureService::setDisplayScales(std::map<std::uint32_t, double> scales)
{
    std::lock_guard lock(mutex_);
    scales_ = X11Scales(std::move(scales));
}

Result<ShareableContent> X11ScreenCaptureService::shareableContent(ContentScope scope)
{
    std::lock_guard lock(mutex_);
    if (!connection_ || xcb_connection_has_error(connection_))
        return kUnreachable;
    ShareableContent content;
    const std::vector<X11Monitor> monitors = X11Monitors::list(connection_, root_);
    for (const X11Monitor& m : monitors) {
        const Size points = scales_.pointSize(m);
        content.displays.push_back({m.displayID, points.width, points.height, m.native.width, m.native.height});
    }
    if (scope == ContentScope::displaysAndWindows)
        content.windows = windows_->list(monitors, scales_);
    drainErrors();
    // If the connection broke midway, the lists may be incomplete, so they are dropped for the
    // error.
    if (xcb_connection_has_error(connection_))
        return kUnreachable;
    return content;
}

void X11ScreenCaptureService::releaseCaches()
{
    std::lock_guard lock(mutex_);
    if (!connection_)
        return;
    grabber_->release();
    excluding_->releaseFrames();
    drainErrors();
}

// Body of the releaser thread. It holds mutex_ except while waiting, so frames are not given back
// in the middle of a capture.
void X11ScreenCaptureService::releaseRedirectsWhenIdle()
{
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (!excluding_->holdsFrames()) {
            idle_.wait(lock);
            continue;
        }
        // Worked out anew after each wake-up: captures ending at 0 s and 0.6 s move the release
        // from 1.0 s to 1.6 s. An early or spurious wake-up merely waits again.
        const auto due = lastExcluding_ + kKeepRedirects;
        if (std::chrono::steady_clock::now() >= due)
            excluding_->releaseFrames();
        else
            idle_.wait_until(lock, due);
    }
}

Result<Image> X11ScreenCaptureService::captureImage(const ContentFilter& filter, const CaptureConfiguration& config)
{
    return captureGrowing(filter, config, {});
}

// The started callback reaches only a plain display grab and runs with mutex_ held; window
// captures and those leaving windows out return their image without calling it.
Result<Image> X11ScreenCaptureService::captureGrowing(const ContentFilter& filter, const CaptureConfiguration& config,
                                                      const Started& started)
{
    std::lock_guard lock(mutex_);
    if (!connection_ || xcb_connection_has_error(connection_))
        return kUnreachable;
    if (config.width <= 0 || config.height <= 0)
        return Error{"The area to capture is empty."};
    Result<Image> grabbed =
        filter.kind == ContentFilter::Kind::display ? captureDisplay(filter, config, started)
                                                    : captureWindow(filter, config);
    drainErrors();
    if (xcb_connection_has_error(connection_))
        return kUnreachable;
    return grabbed;
}

Result<Image> X11ScreenCaptureService::captureDisplay(const ContentFilter& filter, const CaptureConfiguration& config,
                                                      const Started& started)
{
    const std::vector<X11Monitor> monitors = X11Monitors::list(connection_, root_);
    const X11Monitor* m = monitorFor(monitors, filter.display.displayID);
    if (!m)
        return Error{"The display is no longer connected."};
    PixelRect rect = m->native;
    if (config.sourceRect) {
        const PixelRect at = scales_.toPixels(*config.sourceRect, *m);
        // Only the position comes from the conversion. Its rounded width can vary with position, 3
        // or 2 pixels for the same 2 points at scale 1.25, so the size is the one the caller asked
        // for.
        rect = {at.x, at.y, config.width, config.height};
        if (!inside(rect, m->native))
            return Error{"The area to capture lies outside the display."};
    } else if (rect.width != config.width || rect.height != config.height) {
        // The display changed its resolution since it was listed.
        return Error{"The display's size changed during the capture."};
    }
    if (!filter.excluding.empty() && hasComposite_)
        return captureExcluding(rect, filter.excluding);
    // Nothing is left out of this grab, so frames kept from earlier excluding captures are given
    // back at once rather than after the delay.
    excluding_->releaseFrames();
    return grab(root_, rect, false, started);
}

Result<Image> X11ScreenCaptureService::captureExcluding(const PixelRect& rect, const std::vector<WindowInfo>& excluding)
{
    Result<Image> out = excluding_->capture(rect, excluding, compositorRunning());
    // Taken after the capture, so a slow one does not use up the time its frames are kept.
    lastExcluding_ = std::chrono::steady_clock::now();
    // Started at the first capture that leaves frames redirected, then kept until the destructor.
    // It can do nothing before the current request lets go of mutex_.
    if (excluding_->holdsFrames() && !releaser_.joinable())
        releaser_ = std::thread([this] { releaseRedirectsWhenIdle(); });
    idle_.notify_all();
    return out;
}

Result<Image> X11ScreenCaptureService::captureWindow(const ContentFilter& filter, const CaptureConfiguration& config)
{
    const auto found = windows_->frameOf(filter.window.windowID);
    if (!found)
        return kWindowGone;
    const xcb_window_t frame = *found;
    auto geo = reply(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, frame), nullptr));
    if (!geo)
        return kWindowGone;
    const int border = geo->border_width;
    // X gives the outer corner but a size without the border: 800 wide with a border of 2 makes
    // 804.
    const PixelRect area{geo->x, geo->y, geo->width + 2 * border, geo->height + 2 * border};
    if (area.width != config.width || area.height != config.height)
        return Error{"The window's size changed during the capture."};
    // A frame in full view is taken from the root as it is shown; any other
    // needs its own storage, the compositor's or one made for the capture.
    if (hasComposite_) {
        // A running compositor already keeps frames off-screen, so the stacking check is skipped
        // and no redirect is asked for. If the pixmap yields nothing, the root grab below still
        // gives an image.
        const bool compositor = compositorRunning();
        if (compositor || coveredOrOffScreen(frame, area))
            if (auto pixels = grabFramePixmap(frame, area, geo->depth == 32, !compositor))
                return std::move(*pixels);
    }
    return grabFromRoot(area);
}

bool X11ScreenCaptureService::compositorRunning()
{
    if (compositorSelection_ == XCB_ATOM_NONE)
        return false;
    auto owner = reply(xcb_get_selection_owner_reply(
        connection_, xcb_get_selection_owner(connection_, compositorSelection_), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

// When the root's size or the window tree cannot be read, the answer is true, which leads to the
// frame's own storage instead of possibly foreign pixels from the root.
bool X11ScreenCaptureService::coveredOrOffScreen(xcb_window_t frame, const PixelRect& area)
{
    auto rootGeo = reply(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, root_), nullptr));
    if (!rootGeo || !inside(area, {0, 0, rootGeo->width, rootGeo->height}))
        return true;
    auto tree = reply(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
    if (!tree)
        return true;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int n = xcb_query_tree_children_length(tree.get());
    // QueryTree lists children from bottom to top, so whatever follows the frame lies above it.
    const int self = int(std::find(children, children + n, frame) - children);
    // Siblings above the frame, asked for all at once.
    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    std::vector<xcb_get_geometry_cookie_t> geometries;
    for (int i = self + 1; i < n; ++i) {
        attributes.push_back(xcb_get_window_attributes(connection_, children[i]));
        geometries.push_back(xcb_get_geometry(connection_, children[i]));
    }
    bool covered = false;
    // The loop goes on after a hit because each request sent has a reply to collect. Unmapped and
    // input-only siblings hide nothing and are passed over.
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        auto a = reply(xcb_get_window_attributes_reply(connection_, attributes[i], nullptr));
        auto g = reply(xcb_get_geometry_reply(connection_, geometries[i], nullptr));
        if (!a || !g || a->map_state != XCB_MAP_STATE_VIEWABLE || a->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;
        const PixelRect above{g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width};
        covered = covered || above.intersected(area).width > 0;
    }
    return covered;
}

std::optional<Result<Image>> X11ScreenCaptureService::grabFramePixmap(xcb_window_t frame, const PixelRect& area,
                                                                     bool keepAlpha, bool redirect)
{
    // Without a compositor the frame gets off-screen storage for this one
    // capture only; its owner and the window manager then repaint the parts
    // that were covered, and the capture waits for that drawing. A frame that
    // someone else redirects by hand refuses ours, and already has storage.
    bool redirected = false;
    if (redirect) {
        // Watching begins before the redirect, so drawing that follows it at once is not missed.
        const std::uint32_t damage = damage_->available() ? damage_->create(frame) : 0;
        const xcb_void_cookie_t cookie =
            xcb_composite_redirect_window_checked(connection_, frame, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        // A null reply from the check means success; only then is there a repaint to wait for and
        // a redirect to undo.
        redirected = !reply(xcb_request_check(connection_, cookie));
        if (damage != 0) {
            if (redirected)
                damage_->waitForRepaint(damage, cookie.sequence, kRepaintBound);
            damage_->destroy(damage);
        }
    }
    // The id is chosen on the client's side and names a pixmap only if the request succeeds, so it
    // is freed only in that case.
    const xcb_pixmap_t pixmap = xcb_generate_id(connection_);
    auto failed = reply(xcb_request_check(connection_, xcb_composite_name_window_pixmap_checked(connection_, frame, pixmap)));
    std::optional<Result<Image>> result;
    if (!failed) {
        result = grab(pixmap, {0, 0, area.width, area.height}, keepAlpha);
        xcb_free_pixmap(connection_, pixmap);
    }
    if (redirected)
        xcb_composite_unredirect_window(connection_, frame, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    xcb_flush(connection_);
    // A failed grab is turned into no result, which sends captureWindow on to the root instead of
    // ending with an error.
    if (result && !*result)
        return std::nullopt;
    return result;
}

Result<Image> X11ScreenCaptureService::grabFromRoot(const PixelRect& area)
{
    auto rootGeo = reply(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, root_), nullptr));
    if (!rootGeo)
        return kUnreachable;
    // The server refuses to read outside the root, so only the visible part is fetched and the
    // rest stays transparent. A window entirely off the screen gives a fully transparent image,
    // not an error.
    const PixelRect shown = area.intersected({0, 0, rootGeo->width, rootGeo->height});
    if (shown == area)
        return grab(root_, area, false);
    Image out = Image::create(area.width, area.height); // transparent
    if (out.isNull())
        return Error{"Not enough memory for the screen image."};
    if (shown.width <= 0)
        return out;
    Result<Image> part = grab(root_, shown, false);
    if (!part)
        return part;
    // An area at x -50 and 400 wide shows 350 pixels from x 0; each row is then written 50 pixels,
    // or 200 bytes, into the output row.
    for (int y = 0; y < shown.height; ++y)
        std::memcpy(out.mutableRow(shown.y - area.y + y) + std::ptrdiff_t(shown.x - area.x) * 4, part->row(y),
                    std::size_t(shown.width) * 4);
    return out;
}

} // namespace quorvel
