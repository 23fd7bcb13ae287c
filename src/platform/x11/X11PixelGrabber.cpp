#include "X11PixelGrabber.h"

#include "core/ImageGrowth.h"

#include "X11ErrorLog.h"
#include "X11PixelFormat.h"
#include "X11Reply.h"

#include <xcb/shm.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

namespace {

Error unsupportedDepth(int depth)
{
    return Error{"This display's color depth (" + std::to_string(depth) + " bits) is not supported."};
}

} // namespace

X11PixelGrabber::X11PixelGrabber(xcb_connection_t* connection, bool hasShm, X11ErrorLog& errors)
    : connection_(connection), errors_(errors), hasShm_(hasShm)
{
}

X11PixelGrabber::~X11PixelGrabber()
{
    release();
}

bool X11PixelGrabber::ensureSegment(std::size_t bytes)
{
    if (shmAddr_ && shmSize_ >= bytes)
        return true;
    release();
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
        errors_.report(*err);
        // A server on another machine cannot reach our memory; plain GetImage from now on.
        shmdt(shmAddr_);
        shmAddr_ = nullptr;
        shmId_ = -1;
        hasShm_ = false;
        return false;
    }
    shmSize_ = bytes;
    return true;
}

const X11PixelFormat& X11PixelGrabber::formatOf(std::uint8_t depth, xcb_visualid_t visual)
{
    if (!format_ || formatDepth_ != depth || formatVisual_ != visual) {
        format_ = std::make_unique<X11PixelFormat>(X11PixelFormat::of(xcb_get_setup(connection_), depth, visual));
        formatDepth_ = depth;
        formatVisual_ = visual;
    }
    return *format_;
}

void X11PixelGrabber::release()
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

Result<Image> X11PixelGrabber::grabWithoutShm(xcb_drawable_t drawable, const PixelRect& rect, bool keepAlpha)
{
    Image out = Image::createUninitialized(rect.width, rect.height);
    if (out.isNull())
        return Error{"Not enough memory for the screen image."};
    // Bands keep each reply well inside the server's limits; all of them are
    // asked for before the first is read.
    const int band = std::max(1, (4 << 20) / (rect.width * 4));
    std::vector<xcb_get_image_cookie_t> cookies;
    for (int y = 0; y < rect.height; y += band)
        cookies.push_back(xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, int16_t(rect.x),
                                        int16_t(rect.y + y), uint16_t(rect.width),
                                        uint16_t(std::min(band, rect.height - y)), ~0u));
    bool complete = true;
    std::optional<int> unsupported;
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        const int y = int(i) * band, h = std::min(band, rect.height - y);
        xcb_generic_error_t* e = nullptr;
        auto img = reply(xcb_get_image_reply(connection_, cookies[i], &e));
        errors_.take(e);
        // The remaining replies are still read, so none is left behind.
        if (!complete || !img)
            complete = false;
        if (!complete)
            continue;
        const X11PixelFormat& format = formatOf(img->depth, img->visual);
        if (!format.supported()) {
            unsupported = format.depth();
            complete = false;
            continue;
        }
        const int stride = format.stride(rect.width);
        if (xcb_get_image_data_length(img.get()) < std::int64_t(stride) * h) {
            complete = false;
            continue;
        }
        Image part = out.subImage({0, y, rect.width, h});
        format.convert(xcb_get_image_data(img.get()), stride, part, keepAlpha);
    }
    if (unsupported)
        return unsupportedDepth(*unsupported);
    if (!complete)
        return Error{"The screen image could not be read."};
    if (!keepAlpha)
        out.markOpaque();
    return out;
}

Result<Image> X11PixelGrabber::grab(xcb_drawable_t drawable, const PixelRect& rect, bool keepAlpha,
                                    const Started& started)
{
    if (rect.width <= 0 || rect.height <= 0)
        return Error{"The area to capture is empty."};
    // The frame comes through a small segment in bands, two halves taking
    // turns: the server fills one while the other is copied out. A segment
    // the size of the frame would have its pages faulted in afresh, on the
    // server's side, by the first capture after each idle release.
    const std::size_t rowBytes = std::size_t(rect.width) * 4;
    const int bandRows = int(std::clamp<std::size_t>(kHalfBytes / rowBytes, 1, std::size_t(rect.height)));
    const std::size_t half = rowBytes * std::size_t(bandRows);
    if (!hasShm_ || !ensureSegment(2 * half))
        return grabWithoutShm(drawable, rect, keepAlpha);
    const int bands = (rect.height + bandRows - 1) / bandRows;
    auto request = [&](int band) {
        const int y = band * bandRows;
        return xcb_shm_get_image(connection_, drawable, int16_t(rect.x), int16_t(rect.y + y), uint16_t(rect.width),
                                 uint16_t(std::min(bandRows, rect.height - y)), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
                                 shmSeg_, std::uint32_t(std::size_t(band % 2) * half));
    };
    bool complete = true;
    std::optional<int> unsupported;
    // While the server fills the first bands, the frame's fresh pages (after
    // an idle release) are faulted in on the workers.
    std::shared_ptr<ImageGrowth> growth;
    Image out = Image::createWrittenDownward(rect.width, rect.height, [&](Image& frame, const Image::Reach& reach) {
        std::vector<xcb_shm_get_image_cookie_t> cookies(static_cast<std::size_t>(bands));
        if (started) {
            // Abandoned unless every band comes: a fallback would write the rows anew.
            growth = std::make_shared<ImageGrowth>();
            Image growing = frame.growing(growth);
            if (!keepAlpha)
                growing.markOpaque();
            started(growing);
        }
        cookies[0] = request(0);
        if (bands > 1)
            cookies[1] = request(1);
        for (int band = 0; band < bands; ++band) {
            xcb_generic_error_t* e = nullptr;
            auto img = reply(xcb_shm_get_image_reply(connection_, cookies[std::size_t(band)], &e));
            errors_.take(e);
            const X11PixelFormat* format = img ? &formatOf(img->depth, img->visual) : nullptr;
            const int rows = std::min(bandRows, rect.height - band * bandRows);
            if (format && !format->supported())
                unsupported = format->depth();
            if (!format || !format->supported() || std::size_t(format->stride(rect.width)) > rowBytes
                || img->size < std::uint32_t(format->stride(rect.width)) * std::uint32_t(rows)) {
                complete = false;
                for (int rest = band + 1; rest < std::min(bands, band + 2); ++rest)
                    xcb_discard_reply(connection_, cookies[std::size_t(rest)].sequence);
                return;
            }
            const int y = band * bandRows;
            reach(y + rows);
            Image part = frame.subImage({0, y, rect.width, rows});
            format->convert(static_cast<const std::uint8_t*>(shmAddr_) + std::size_t(band % 2) * half,
                            format->stride(rect.width), part, keepAlpha);
            if (growth)
                growth->reach(y + rows);
            // This half is free again: the band after next goes into it.
            if (band + 2 < bands)
                cookies[std::size_t(band) + 2] = request(band + 2);
        }
    });
    if (growth)
        growth->finish(complete && !unsupported);
    if (out.isNull())
        return Error{"Not enough memory for the screen image."};
    if (unsupported)
        return unsupportedDepth(*unsupported);
    if (!complete)
        return grabWithoutShm(drawable, rect, keepAlpha);
    if (!keepAlpha)
        out.markOpaque();
    return out;
}

} // namespace quorvel
