#pragma once

#include "core/Image.h"
#include "core/Result.h"

#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace quorvel {

// Reads rectangles of a window or pixmap into images, in bands through a
// small shared-memory segment kept between grabs when the server can reach
// our memory, else with plain GetImage. Used by the capture service under its lock.
class X11ErrorLog;
class X11PixelFormat;

class X11PixelGrabber {
public:
    // The errors of failed grabs go to `errors`.
    X11PixelGrabber(xcb_connection_t* connection, bool hasShm, X11ErrorLog& errors);
    ~X11PixelGrabber();

    // `rect` in the drawable's own coordinates; X's pixels, in the depth and
    // visual each reply names, become the program's BGRA, opaque unless
    // keepAlpha. A depth whose pixels do not carry their colours is an error.
    // With `started`, the image is handed to it growing (Image::growing) as
    // soon as it is made, and the growth is finished before this returns.
    using Started = std::function<void(const Image&)>;
    Result<Image> grab(xcb_drawable_t drawable, const PixelRect& rect, bool keepAlpha, const Started& started = {});
    // Detaches the segment; the next grab attaches a new one.
    void release();

private:
    Result<Image> grabWithoutShm(xcb_drawable_t drawable, const PixelRect& rect, bool keepAlpha);
    bool ensureSegment(std::size_t bytes);
    const X11PixelFormat& formatOf(std::uint8_t depth, xcb_visualid_t visual);

    // Half the shared segment: one band of rows.
    static constexpr std::size_t kHalfBytes = std::size_t(1) << 20;

    xcb_connection_t* connection_;
    X11ErrorLog& errors_;
    bool hasShm_;
    std::uint32_t shmSeg_ = 0;
    int shmId_ = -1;
    void* shmAddr_ = nullptr;
    std::size_t shmSize_ = 0;
    std::unique_ptr<X11PixelFormat> format_; // the last replies' format, kept for the next
    std::uint8_t formatDepth_ = 0;
    xcb_visualid_t formatVisual_ = 0;
};

} // namespace quorvel
