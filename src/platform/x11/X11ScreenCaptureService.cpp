#include "X11ScreenCaptureService.h"

#include "X11Monitors.h"

#include "core/Parallel.h"

#include <xcb/composite.h>
#include <xcb/shm.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <memory>
#include <thread>

namespace quorvel {

namespace {
constexpr auto kRepaintAfterRedirect = std::chrono::milliseconds(150);

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T>
Reply<T> reply(T* p)
{
    return Reply<T>(p, &std::free);
}

const X11Monitor* monitorFor(const std::vector<X11Monitor>& monitors, std::uint32_t id)
{
    for (const X11Monitor& m : monitors)
        if (m.displayID == id)
            return &m;
    return nullptr;
}

// Converts X's 32-bit BGRX/BGRA rows into the program's premultiplied BGRA,
// in bands on several threads: a 4K frame is 33 MB.
void copyRows(const std::uint8_t* src, int srcStride, Image& out, bool keepAlpha)
{
    const int h = out.height(), w = out.width();
    const int bands = std::clamp(h / 128, 1, workerCount(8));
    parallelFor(bands, [&](int band) {
        for (int y = h * band / bands; y < h * (band + 1) / bands; ++y) {
            const std::uint8_t* from = src + std::ptrdiff_t(y) * srcStride;
            std::uint8_t* to = out.mutableRow(y);
            if (keepAlpha) {
                std::memcpy(to, from, std::size_t(w) * 4);
                continue;
            }
            for (int x = 0; x < w; ++x) {
                std::uint32_t v;
                std::memcpy(&v, from + x * 4, 4);
                v |= 0xFF000000u;
                std::memcpy(to + x * 4, &v, 4);
            }
        }
    });
}
} // namespace

X11ScreenCaptureService::X11ScreenCaptureService()
{
    int screenNumber = 0;
    connection_ = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection_)) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
        return;
    }
    auto it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    root_ = it.data->root;
    auto shm = reply(xcb_shm_query_version_reply(connection_, xcb_shm_query_version(connection_), nullptr));
    hasShm_ = shm != nullptr;
    auto comp = reply(xcb_composite_query_version_reply(connection_, xcb_composite_query_version(connection_, 0, 4),
                                                        nullptr));
    hasComposite_ = comp && (comp->major_version > 0 || comp->minor_version >= 2);
}

X11ScreenCaptureService::~X11ScreenCaptureService()
{
    if (!connection_)
        return;
    releaseSegment();
    xcb_disconnect(connection_);
}

void X11ScreenCaptureService::setDisplayScales(std::map<std::uint32_t, double> scales)
{
    std::lock_guard lock(mutex_);
    scales_ = std::move(scales);
}

double X11ScreenCaptureService::scaleOf(std::uint32_t displayID) const
{
    auto it = scales_.find(displayID);
    return it == scales_.end() ? 1.0 : it->second;
}

xcb_atom_t X11ScreenCaptureService::atom(const char* name)
{
    auto it = atoms_.find(name);
    if (it != atoms_.end())
        return it->second;
    auto r = reply(xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name),
                                         nullptr));
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    atoms_[name] = a;
    return a;
}

Result<ShareableContent> X11ScreenCaptureService::shareableContent(ContentScope scope)
{
    std::lock_guard lock(mutex_);
    if (!connection_ || xcb_connection_has_error(connection_))
        return Error{"The X display could not be reached."};
    ShareableContent content;
    const std::vector<X11Monitor> monitors = X11Monitors::list(connection_, root_);
    for (const X11Monitor& m : monitors) {
        const double s = scaleOf(m.displayID);
        content.displays.push_back({m.displayID, m.native.width / s, m.native.height / s});
    }
    if (scope == ContentScope::displaysOnly)
        return content;
    const X11Monitor* primary = monitors.empty() ? nullptr : &monitors.front();

    auto property = [&](xcb_window_t w, xcb_atom_t prop, xcb_atom_t type, std::uint32_t len) {
        return reply(xcb_get_property_reply(connection_, xcb_get_property(connection_, 0, w, prop, type, 0, len), nullptr));
    };
    auto stacking = property(root_, atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 4096);
    if (!stacking || stacking->format != 32)
        return content;
    const auto* wins = static_cast<const xcb_window_t*>(xcb_get_property_value(stacking.get()));
    const int count = xcb_get_property_value_length(stacking.get()) / 4;
    for (int i = count - 1; i >= 0; --i) { // the property lists bottom to top
        const xcb_window_t w = wins[i];
        WindowInfo info;
        info.windowID = w;
        if (auto name = property(w, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 1024);
            name && xcb_get_property_value_length(name.get()) > 0) {
            info.title.assign(static_cast<const char*>(xcb_get_property_value(name.get())),
                              std::size_t(xcb_get_property_value_length(name.get())));
        } else if (auto legacy = property(w, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 1024); legacy) {
            info.title.assign(static_cast<const char*>(xcb_get_property_value(legacy.get())),
                              std::size_t(xcb_get_property_value_length(legacy.get())));
        }
        if (auto pid = property(w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 1);
            pid && xcb_get_property_value_length(pid.get()) == 4)
            info.processID = *static_cast<const std::uint32_t*>(xcb_get_property_value(pid.get()));
        if (auto cls = property(w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256); cls) {
            const char* v = static_cast<const char*>(xcb_get_property_value(cls.get()));
            const std::string both(v, std::size_t(xcb_get_property_value_length(cls.get())));
            const auto nul = both.find('\0');
            info.applicationName = nul == std::string::npos ? both : both.substr(nul + 1);
            if (!info.applicationName.empty() && info.applicationName.back() == '\0')
                info.applicationName.pop_back();
        }
        if (auto type = property(w, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 16); type) {
            const auto* t = static_cast<const xcb_atom_t*>(xcb_get_property_value(type.get()));
            const int n = xcb_get_property_value_length(type.get()) / 4;
            for (int k = 0; k < n; ++k) {
                if (t[k] == atom("_NET_WM_WINDOW_TYPE_DOCK"))
                    info.layer = 20;
                else if (t[k] == atom("_NET_WM_WINDOW_TYPE_DESKTOP"))
                    info.layer = -2147483623;
            }
        }
        auto attrs = reply(xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, w), nullptr));
        info.isOnScreen = attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
        const auto frame = frameOf(w);
        if (!frame)
            continue;
        auto geo = reply(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, *frame), nullptr));
        if (!geo)
            continue;
        const PixelRect native{geo->x, geo->y, geo->width + 2 * geo->border_width, geo->height + 2 * geo->border_width};
        // Points: each display's pixels shrink by its own scale around its own origin.
        const X11Monitor* on = primary;
        for (const X11Monitor& m : monitors)
            if (native.x + native.width / 2 >= m.native.x && native.x + native.width / 2 < m.native.x + m.native.width &&
                native.y + native.height / 2 >= m.native.y && native.y + native.height / 2 < m.native.y + m.native.height)
                on = &m;
        const double s = on ? scaleOf(on->displayID) : 1.0;
        const double ox = on ? on->native.x : 0, oy = on ? on->native.y : 0;
        const double px = primary ? primary->native.x : 0, py = primary ? primary->native.y : 0;
        info.frame = {ox + (native.x - ox) / s - px, oy + (native.y - oy) / s - py, native.width / s, native.height / s};
        content.windows.push_back(info);
    }
    return content;
}

std::optional<xcb_window_t> X11ScreenCaptureService::frameOf(xcb_window_t window)
{
    xcb_window_t frame = window;
    for (int depth = 0; depth < 16; ++depth) {
        auto tree = reply(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, frame), nullptr));
        if (!tree)
            return std::nullopt;
        if (tree->parent == root_ || tree->parent == XCB_WINDOW_NONE)
            break;
        frame = tree->parent;
    }
    return frame;
}

bool X11ScreenCaptureService::ensureSegment(std::size_t bytes)
{
    if (shmAddr_ && shmSize_ >= bytes)
        return true;
    releaseSegment();
    shmId_ = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (shmId_ < 0)
        return false;
    shmAddr_ = shmat(shmId_, nullptr, 0);
    if (shmAddr_ == reinterpret_cast<void*>(-1)) {
        shmctl(shmId_, IPC_RMID, nullptr);
        shmAddr_ = nullptr;
        shmId_ = -1;
        return false;
    }
    shmSeg_ = xcb_generate_id(connection_);
    auto err = reply(xcb_request_check(connection_, xcb_shm_attach_checked(connection_, shmSeg_, std::uint32_t(shmId_), 0)));
    // Marked for removal at once: the segment goes away with the last detach, even after a crash.
    shmctl(shmId_, IPC_RMID, nullptr);
    if (err) {
        shmdt(shmAddr_);
        shmAddr_ = nullptr;
        shmId_ = -1;
        return false;
    }
    shmSize_ = bytes;
    return true;
}

void X11ScreenCaptureService::releaseSegment()
{
    if (!shmAddr_)
        return;
    xcb_shm_detach(connection_, shmSeg_);
    xcb_flush(connection_);
    shmdt(shmAddr_);
    shmAddr_ = nullptr;
    shmId_ = -1;
    shmSize_ = 0;
}

Result<Image> X11ScreenCaptureService::grabWithoutShm(xcb_drawable_t drawable, const PixelRect& rect, bool keepAlpha)
{
    Image out = Image::createUninitialized(rect.width, rect.height);
    if (out.isNull())
        return Error{"Not enough memory for the screen image."};
    // Bands keep each reply well inside the server's request limits.
    const int band = std::max(1, (4 << 20) / (rect.width * 4));
    for (int y = 0; y < rect.height; y += band) {
        const int h = std::min(band, rect.height - y);
        xcb_generic_error_t* e = nullptr;
        auto img = reply(xcb_get_image_reply(connection_,
                                             xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable,
                                                           int16_t(rect.x), int16_t(rect.y + y), uint16_t(rect.width),
                                                           uint16_t(h), ~0u),
                                             &e));
        std::free(e);
        if (!img || xcb_get_image_data_length(img.get()) < rect.width * h * 4)
            return Error{"The screen image could not be read."};
        Image part = out.subImage({0, y, rect.width, h});
        copyRows(xcb_get_image_data(img.get()), rect.width * 4, part, keepAlpha);
    }
    return out;
}

Result<Image> X11ScreenCaptureService::grab(xcb_drawable_t drawable, const PixelRect& rect, bool keepAlpha)
{
    if (rect.width <= 0 || rect.height <= 0)
        return Error{"The area to capture is empty."};
    const std::size_t bytes = std::size_t(rect.width) * std::size_t(rect.height) * 4;
    if (!hasShm_ || !ensureSegment(bytes))
        return grabWithoutShm(drawable, rect, keepAlpha);
    xcb_generic_error_t* e = nullptr;
    auto img = reply(xcb_shm_get_image_reply(
        connection_,
        xcb_shm_get_image(connection_, drawable, int16_t(rect.x), int16_t(rect.y), uint16_t(rect.width),
                          uint16_t(rect.height), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, shmSeg_, 0),
        &e));
    std::free(e);
    if (!img)
        return grabWithoutShm(drawable, rect, keepAlpha);
    Image out = Image::createUninitialized(rect.width, rect.height);
    if (out.isNull())
        return Error{"Not enough memory for the screen image."};
    copyRows(static_cast<const std::uint8_t*>(shmAddr_), rect.width * 4, out, keepAlpha);
    return out;
}

Result<Image> X11ScreenCaptureService::captureImage(const ContentFilter& filter, const CaptureConfiguration& config)
{
    std::lock_guard lock(mutex_);
    if (!connection_ || xcb_connection_has_error(connection_))
        return Error{"The X display could not be reached."};
    if (config.width <= 0 || config.height <= 0)
        return Error{"The area to capture is empty."};

    Result<Image> grabbed = Error{};
    if (filter.kind == ContentFilter::Kind::display) {
        const std::vector<X11Monitor> monitors = X11Monitors::list(connection_, root_);
        const X11Monitor* m = monitorFor(monitors, filter.display.displayID);
        if (!m)
            return Error{"The display is no longer connected."};
        const double s = scaleOf(m->displayID);
        PixelRect rect = m->native;
        if (config.sourceRect) {
            const Rect& r = *config.sourceRect;
            rect = PixelRect{m->native.x + int(std::lround(r.x * s)), m->native.y + int(std::lround(r.y * s)),
                             config.width, config.height}
                       .intersected(m->native);
        }
        grabbed = grab(root_, rect, false);
    } else {
        const auto found = frameOf(filter.window.windowID);
        if (!found)
            return Error{"The window is no longer open."};
        const xcb_window_t frame = *found;
        auto geo = reply(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, frame), nullptr));
        if (!geo)
            return Error{"The window is no longer open."};
        const PixelRect local{0, 0, geo->width, geo->height};
        if (hasComposite_) {
            if (!redirected_) {
                // Off-screen storage starts empty where windows were covered; their
                // owners repaint on the exposures that follow, so give them a moment.
                xcb_composite_redirect_subwindows(connection_, root_, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
                free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
                std::this_thread::sleep_for(kRepaintAfterRedirect);
                redirected_ = true;
            }
            const xcb_pixmap_t pixmap = xcb_generate_id(connection_);
            auto err = reply(xcb_request_check(connection_, xcb_composite_name_window_pixmap_checked(connection_, frame, pixmap)));
            if (!err) {
                grabbed = grabWithoutShm(pixmap, local, geo->depth == 32);
                xcb_free_pixmap(connection_, pixmap);
            }
        }
        if (!grabbed) {
            auto pos = reply(xcb_translate_coordinates_reply(
                connection_, xcb_translate_coordinates(connection_, frame, root_, 0, 0), nullptr));
            if (!pos)
                return Error{"The window is no longer open."};
            grabbed = grab(root_, {pos->dst_x, pos->dst_y, geo->width, geo->height}, false);
        }
    }
    if (!grabbed)
        return grabbed;
    if (grabbed->width() == config.width && grabbed->height() == config.height)
        return grabbed;
    // The service answers with exactly the configured size.
    const QImage scaled = grabbed->toQImage().scaled(config.width, config.height, Qt::IgnoreAspectRatio,
                                                     Qt::SmoothTransformation);
    Image out = Image::fromQImage(scaled);
    if (out.isNull())
        return Error{"Not enough memory for the screen image."};
    return out;
}

} // namespace quorvel
