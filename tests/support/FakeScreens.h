#pragma once

#include "platform/Screens.h"

#include <cmath>

namespace quorvel::test {

class FakeScreens : public Screens {
public:
    ScreenList list;
    ScreenList current() const override { return list; }
    // Window coordinates: y down from the primary's top edge.
    QRect toWindowGeometry(const Rect& g) const override
    {
        const double top = list.screens.empty() ? 0 : list.screens.front().frame.maxY();
        const int left = int(std::lround(g.x)), right = int(std::lround(g.maxX()));
        const int upper = int(std::lround(top - g.maxY())), lower = int(std::lround(top - g.y));
        return QRect(left, upper, right - left, lower - upper);
    }

    // Hidden windows go at once; `hiddenWindowWaits` counts the waits.
    int hiddenWindowWaits = 0;
    void whenHiddenWindowsGone(const QRect&, std::function<void()> done) override
    {
        ++hiddenWindowWaits;
        done();
    }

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
    // A 2× display (7) beside a 1× one (9), which is the main screen.
    static ScreenList twoScalesSideBySide()
    {
        ScreenList l;
        l.screens = {make(0, 0, 1440, 900, 2.0, 7), make(1440, 0, 1920, 1080, 1.0, 9)};
        l.main = l.screens[1];
        return l;
    }
};

} // namespace quorvel::test
