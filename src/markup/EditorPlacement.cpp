#include "EditorPlacement.h"

#include <algorithm>

namespace quorvel {

namespace {
// The start of a span of `length` centred in [from, from + room), kept
// inside it where it fits; otherwise its far end (`keepEnd`) or its start
// stays inside.
int centred(int from, int room, int length, bool keepEnd)
{
    if (length <= room)
        return from + (room - length) / 2;
    return keepEnd ? from + room - length : from;
}
} // namespace

QRect EditorPlacement::place(QSize wanted, QSize minimum, QMargins frame, const QRect& available)
{
    const int extraW = frame.left() + frame.right(), extraH = frame.top() + frame.bottom();
    const int w = std::max(std::min(wanted.width(), available.width() - extraW), minimum.width());
    const int h = std::max(std::min(wanted.height(), available.height() - extraH), minimum.height());
    const int x = centred(available.x(), available.width(), w + extraW, true);
    const int y = centred(available.y(), available.height(), h + extraH, false);
    return {x + frame.left(), y + frame.top(), w, h};
}

} // namespace quorvel
