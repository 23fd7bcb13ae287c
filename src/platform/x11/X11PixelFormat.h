#pragma once

#include "core/Image.h"

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <vector>

namespace quorvel {

// How a Z-pixmap image of one depth lies in memory, from the server's setup
// and the visual the image was read through, and its conversion to the
// program's BGRA. Only TrueColor pixels of 16, 24 or 32 bits carry their
// colours in their bits; any other kind is unsupported rather than guessed.
class X11PixelFormat {
public:
    struct Masks {
        std::uint32_t red, green, blue;
    };

    X11PixelFormat(int depth, int bitsPerPixel, int scanlinePad, bool msbFirst, bool trueColor, Masks masks);
    // `visual` 0, as a pixmap's image has, stands for a TrueColor visual of that depth.
    static X11PixelFormat of(const xcb_setup_t* setup, std::uint8_t depth, xcb_visualid_t visual);

    int depth() const { return depth_; }
    bool supported() const { return supported_; }
    // Bytes from one row of the image to the next.
    int stride(int width) const;
    // The rows of `out`, from `src` `srcStride` bytes apart, as premultiplied
    // BGRA: opaque unless keepAlpha and the depth has alpha bits. Supported formats only.
    void convert(const std::uint8_t* src, int srcStride, Image& out, bool keepAlpha) const;

private:
    struct Channel {
        int shift = 0;
        std::uint32_t mask = 0;
        std::vector<std::uint8_t> to8; // each value of the channel's bits, scaled to 8
    };
    static bool channelOf(std::uint32_t mask, Channel& channel);
    bool isNativeBgrx() const;

    int depth_;
    int bitsPerPixel_;
    int scanlinePad_;
    bool msbFirst_;
    bool supported_ = false;
    std::array<Channel, 3> rgb_;
    Channel alpha_; // empty unless the depth has bits beyond the colours'
};

} // namespace quorvel
