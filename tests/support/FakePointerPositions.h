#pragma once

#include "platform/PointerPositions.h"

#include <cmath>
#include <vector>

namespace quorvel::test {

// The window system's pixels of the pointer events a test says it sent.
class FakePointerPositions : public PointerPositions {
public:
    struct Told {
        Event event;
        quint64 time;
        QPoint pixel;
    };
    std::vector<Told> told;

    std::optional<QPoint> exact(Event event, quint64 time, QPointF estimate, double tolerance) const override
    {
        for (const Told& t : told)
            if (t.event == event && t.time == time && std::abs(t.pixel.x() - estimate.x()) <= tolerance &&
                std::abs(t.pixel.y() - estimate.y()) <= tolerance)
                return t.pixel;
        return std::nullopt;
    }
};

} // namespace quorvel::test
