/*
 * Works out how the server packs pixels of a given depth and turns such rows into 8-bit BGRA. The
 * factory function looks up the pixmap format and visual in the connection's setup, and the
 * constructor checks them and builds a lookup table per channel, marking the format supported only
 * if all colour checks pass. Conversion then either copies rows that already have the right layout
 * or assembles each pixel from its bytes and sends its channels through the tables.
 */
#include "X11PixelFormat.h"

#include <bit>
#include <cstring>

namespace quorvel {

namespace {

// Copies 32-bit BGRX/BGRA rows as they are, the alpha byte set unless kept.
void copyNative(const std::uint8_t* src, int srcStride, Image& out, bool keepAlpha)
{
    const int h = out.height(), w = out.width();
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* from = src + std::ptrdiff_t(y) * srcStride;
        std::uint8_t* to = out.mutableRow(y);
        if (keepAlpha) {
            std::memcpy(to, from, std::size_t(w) * 4);
            continue;
        }
        // Four pixels at a time: the plain loop stays scalar at -O2, and at
        // 4K this copy would take longer than the server's own.
        using Quad = std::uint32_t __attribute__((vector_size(16)));
        // Sets the top byte of each pixel, which is alpha in little-endian memory; isNativeBgrx
        // admits no other byte order.
        constexpr Quad opaque = {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u};
        int x = 0;
        for (; x + 4 <= w; x += 4) {
            Quad v;
            std::memcpy(&v, from + x * 4, 16);
            v |= opaque;
            std::memcpy(to + x * 4, &v, 16);
        }
        // Finishes the pixels that do not fill a group of four: at width 10, two groups cover 8
        // and this loop does the last 2.
        for (; x < w; ++x) {
            std::uint32_t v;
            std::memcpy(&v, from + x * 4, 4);
            v |= 0xFF000000u;
            std::memcpy(to + x * 4, &v, 4);
        }
    }
}

const xcb_format_t* pixmapFormat(const xcb_setup_t* setup, std::uint8_t depth)
{
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == depth)
            return it.data;
    return nullptr;
}

const xcb_visualtype_t* visualOf(const xcb_setup_t* setup, std::uint8_t depth, xcb_visualid_t id)
{
    const xcb_visualtype_t* anyTrueColor = nullptr;
    for (auto s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s))
        for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d)) {
            if (d.data->depth != depth)
                continue;
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
                if (id != 0 && v.data->visual_id == id)
                    return v.data;
                if (!anyTrueColor && v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR)
                    anyTrueColor = v.data;
            }
        }
    // An id that was given but not found yields null rather than some other visual, whose masks
    // might not match the image.
    return id == 0 ? anyTrueColor : nullptr;
}

} // namespace

X11PixelFormat::X11PixelFormat(int depth, int bitsPerPixel, int scanlinePad, bool msbFirst, bool trueColor, Masks masks)
    : depth_(depth), bitsPerPixel_(bitsPerPixel), scanlinePad_(scanlinePad), msbFirst_(msbFirst)
{
    if (!trueColor || (bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) || depth > bitsPerPixel
        || scanlinePad < 8 || scanlinePad % 8 != 0)
        return;
    // Shifting a 32-bit value by 32 is undefined, hence the separate case; depth 24 gives
    // 0xFFFFFF.
    const std::uint32_t depthBits = depth >= 32 ? ~0u : (1u << depth) - 1;
    const std::uint32_t colours = masks.red | masks.green | masks.blue;
    // Colour masks must not share bits or reach beyond the depth.
    if ((masks.red & masks.green) || (masks.red & masks.blue) || (masks.green & masks.blue) || (colours & ~depthBits))
        return;
    if (!channelOf(masks.red, rgb_[0]) || !channelOf(masks.green, rgb_[1]) || !channelOf(masks.blue, rgb_[2]))
        return;
    // A depth wider than its colours (32 over 24, or 2 over 30) keeps its alpha there.
    if (const std::uint32_t rest = depthBits & ~colours; rest != 0 && !channelOf(rest, alpha_))
        alpha_ = {};
    supported_ = true;
}

X11PixelFormat X11PixelFormat::of(const xcb_setup_t* setup, std::uint8_t depth, xcb_visualid_t visual)
{
    const xcb_format_t* format = pixmapFormat(setup, depth);
    const xcb_visualtype_t* v = visualOf(setup, depth, visual);
    // Passing trueColor as false makes the constructor stop at its first check, so the result is
    // unsupported but still reports its depth.
    if (!format || !v)
        return X11PixelFormat(depth, 0, 0, false, false, {});
    return X11PixelFormat(depth, format->bits_per_pixel, format->scanline_pad,
                          setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST,
                          v->_class == XCB_VISUAL_CLASS_TRUE_COLOR, {v->red_mask, v->green_mask, v->blue_mask});
}

bool X11PixelFormat::channelOf(std::uint32_t mask, Channel& channel)
{
    if (mask == 0)
        return false;
    const int shift = std::countr_zero(mask);
    const std::uint32_t bits = mask >> shift;
    const int width = std::popcount(bits);
    // Adding 1 to an unbroken run of ones clears them all: 0b111 & 0b1000 is 0, while 0b101 &
    // 0b110 is not. The width limit keeps the table to 65536 entries.
    if ((bits & (bits + 1)) != 0 || width > 16) // not one run of bits
        return false;
    channel.shift = shift;
    channel.mask = mask;
    channel.to8.resize(std::size_t(bits) + 1);
    // Fewer bits are repeated downward and more are cut to their top eight,
    // as Qt and pixman convert, so a colour a client drew in 8 bits comes
    // back as it was wherever the depth could hold it.
    for (std::uint32_t value = 0; value <= bits; ++value) {
        // A 5-bit 22 becomes 22 << 5 | 22 = 726 with 10 bits, and 726 >> 2 gives 181. A 10-bit
        // 1023 skips the loop and is cut to 255.
        std::uint32_t wide = value;
        int have = width;
        while (have < 8) {
            wide = wide << width | value;
            have += width;
        }
        channel.to8[value] = std::uint8_t(wide >> (have - 8));
    }
    return true;
}

int X11PixelFormat::stride(int width) const
{
    // Rounds the row up to the scanline pad: 5 pixels of 24 bits are 120 bits, padded to 128 with
    // a pad of 32, so 16 bytes. The 64-bit type keeps the product from overflowing.
    const std::int64_t bits = std::int64_t(width) * bitsPerPixel_;
    return int((bits + scanlinePad_ - 1) / scanlinePad_ * scanlinePad_ / 8);
}

bool X11PixelFormat::isNativeBgrx() const
{
    return bitsPerPixel_ == 32 && !msbFirst_ && std::endian::native == std::endian::little
           && rgb_[0].mask == 0xFF0000u && rgb_[1].mask == 0xFF00u && rgb_[2].mask == 0xFFu
           && (alpha_.mask == 0 || alpha_.mask == 0xFF000000u);
}

void X11PixelFormat::convert(const std::uint8_t* src, int srcStride, Image& out, bool keepAlpha) const
{
    if (isNativeBgrx()) {
        copyNative(src, srcStride, out, keepAlpha && alpha_.mask != 0);
        return;
    }
    const int bytes = bitsPerPixel_ / 8;
    const bool alpha = keepAlpha && alpha_.mask != 0;
    const int h = out.height(), w = out.width();
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* from = src + std::ptrdiff_t(y) * srcStride;
        std::uint8_t* to = out.mutableRow(y);
        for (int x = 0; x < w; ++x, from += bytes, to += 4) {
            std::uint32_t v = 0;
            // Builds the pixel value from its most significant byte down, whatever the host's own
            // order: bytes 34 12 (hex) sent least significant first become 0x1234.
            for (int i = 0; i < bytes; ++i)
                v |= std::uint32_t(from[msbFirst_ ? i : bytes - 1 - i]) << (8 * (bytes - 1 - i));
            to[0] = rgb_[2].to8[(v & rgb_[2].mask) >> rgb_[2].shift];
            to[1] = rgb_[1].to8[(v & rgb_[1].mask) >> rgb_[1].shift];
            to[2] = rgb_[0].to8[(v & rgb_[0].mask) >> rgb_[0].shift];
            // The alpha table is empty when the depth has no alpha bits, so it is read only after
            // the mask check above.
            to[3] = alpha ? alpha_.to8[(v & alpha_.mask) >> alpha_.shift] : 0xFF;
        }
    }
}

} // namespace quorvel
