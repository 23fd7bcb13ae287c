#pragma once

#include "core/Image.h"
#include "core/Result.h"
#include "platform/ScreenCaptureService.h"

#include <QImage>
#include <QRect>

namespace quorvel {

// Where one display lies in a picture of the whole desktop. Desktop portals
// give one picture of the bounding box of every output, in the compositor's
// logical coordinates, at one scale for all (the largest outputs' scale).
struct DisplayPlacement {
    QRect logical;       // the display's place and size in logical coordinates
    int pixelWidth = 0;  // the display's own pixels
    int pixelHeight = 0;
};

class DesktopPictureCut {
public:
    // The display's part of `picture`, at the display's own pixel size: taken
    // as it is where the picture has the display's scale, resampled where an
    // output of a lower scale was drawn larger; then `configuration`'s source
    // rectangle, in display-local points, and exactly its size.
    static Result<Image> cut(const QImage& picture, const QRect& desktop, const DisplayPlacement& display,
                             const CaptureConfiguration& configuration);
};

} // namespace quorvel
