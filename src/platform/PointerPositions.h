#pragma once

#include <QPoint>
#include <QPointF>

#include <optional>

namespace quorvel {

// Where the pointer was at a pointer event, in the window system's own
// pixels. Qt hands widgets their positions in points, rounded to whole points
// at any scale, so at 1.5 an edge can only fall on every 1.5 pixels; the
// window system knows the pixel itself.
class PointerPositions {
public:
    enum class Event { press, release, move };
    virtual ~PointerPositions() = default;
    // The pixel of the recent event of this kind and time (milliseconds, as
    // Qt's events carry it) nearest `estimate`, and no farther from it than
    // `tolerance` on either axis; nothing when the window system told of none.
    virtual std::optional<QPoint> exact(Event event, quint64 time, QPointF estimate, double tolerance) const = 0;
};

} // namespace quorvel
