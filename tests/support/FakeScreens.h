#pragma once

#include "platform/Screens.h"

namespace quorvel::test {

class FakeScreens : public Screens {
public:
    ScreenList list;
    ScreenList current() const override { return list; }

    // A screen of `points` size at global origin (x, y).
    static Screen make(double x, double y, double w, double h, double scale, std::uint32_t id)
    {
        Screen s;
        s.frame = {x, y, w, h};
        s.visibleFrame = {x, y, w, h - 24};
        s.scale = scale;
        s.displayID = id;
        return s;
    }
};

} // namespace quorvel::test
