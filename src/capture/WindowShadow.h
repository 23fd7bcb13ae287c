#pragma once

#include "core/Image.h"

#include <optional>

namespace quorvel {

// The shadow a window capture is given when the preference asks for one.
class WindowShadow {
public:
    // The window image on a transparent margin of 40 points with a soft
    // shadow falling 8 points down; absent for a null image or no memory.
    static std::optional<Image> composite(const Image& image, double scale);
};

} // namespace quorvel
