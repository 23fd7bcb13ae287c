// Which pixels of a capture come from the root, which from the windows under
// a left-out one, and which from the background.
#include "platform/x11/X11ExclusionPlan.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace quorvel;

namespace {
using Window = X11ExclusionPlan::Window;

// The source of every pixel of the area: 'r' root, 'b' background, or the
// window's id as a digit.
std::string sources(const X11ExclusionPlan& plan, const PixelRect& area)
{
    std::string map(std::size_t(area.width * area.height), '?');
    auto mark = [&](const std::vector<PixelRect>& parts, char c) {
        for (const PixelRect& p : parts)
            for (int y = p.y; y < p.y + p.height; ++y)
                for (int x = p.x; x < p.x + p.width; ++x) {
                    char& at = map[std::size_t((y - area.y) * area.width + (x - area.x))];
                    at = at == '?' ? c : '!'; // '!' marks a pixel written twice
                }
    };
    mark(plan.fromRoot(), 'r');
    mark(plan.fromBackground(), 'b');
    for (const X11ExclusionPlan::Paint& p : plan.fromWindows())
        mark(p.parts, char('0' + p.id));
    std::string rows;
    for (int y = 0; y < area.height; ++y)
        rows += map.substr(std::size_t(y * area.width), std::size_t(area.width)) + "\n";
    return rows;
}

struct PlanRow {
    const char* name;
    std::vector<Window> bottomToTop;
    std::string expected; // 6 × 4 pixels at (0, 0)
};

class ExclusionPlan : public ::testing::TestWithParam<PlanRow> {};
} // namespace

TEST_P(ExclusionPlan, EachPixelComesFromWhatLiesUnderTheLeftOutWindows)
{
    const PixelRect area{0, 0, 6, 4};
    const X11ExclusionPlan plan(GetParam().bottomToTop, area);
    EXPECT_EQ(sources(plan, area), GetParam().expected);
    EXPECT_EQ(plan.rootSuffices(), GetParam().expected.find_first_not_of("r\n") == std::string::npos);
    for (const X11ExclusionPlan::Paint& p : plan.fromWindows())
        for (const PixelRect& part : p.parts)
            EXPECT_EQ(part.intersected(p.rect), part) << "a window supplies only its own pixels";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExclusionPlan,
    ::testing::Values(
        PlanRow{"nothingLeftOut",
                {{1, {0, 0, 6, 4}, false}, {2, {2, 1, 2, 2}, false}},
                "rrrrrr\nrrrrrr\nrrrrrr\nrrrrrr\n"},
        // The panel over one window: that window gives all its pixels, so it is read at one moment.
        PlanRow{"panelOverOneWindow",
                {{1, {0, 0, 6, 4}, false}, {9, {2, 1, 2, 2}, true}},
                "111111\n111111\n111111\n111111\n"},
        // A left-out window outside the area changes nothing.
        PlanRow{"leftOutElsewhere", {{1, {0, 0, 6, 4}, false}, {9, {10, 10, 5, 5}, true}},
                "rrrrrr\nrrrrrr\nrrrrrr\nrrrrrr\n"},
        // Where no window lies below, the background; the window beside it is not needed.
        PlanRow{"nothingBelow",
                {{1, {0, 0, 3, 4}, false}, {9, {4, 1, 2, 2}, true}},
                "rrrrrr\nrrrrbb\nrrrrbb\nrrrrrr\n"},
        // Two windows under the panel, each where it is the topmost kept one.
        PlanRow{"twoWindowsBelow",
                {{1, {0, 0, 6, 4}, false}, {2, {3, 0, 3, 4}, false}, {9, {1, 1, 4, 2}, true}},
                "111222\n111222\n111222\n111222\n"},
        // A kept window above the panel is right on the root already, and stays there.
        PlanRow{"keptWindowAbove",
                {{1, {0, 0, 6, 4}, false}, {9, {0, 0, 6, 2}, true}, {3, {4, 0, 2, 4}, false}},
                "1111rr\n1111rr\n1111rr\n1111rr\n"},
        PlanRow{"keptWindowAboveNotUnderPanel",
                {{1, {0, 0, 6, 4}, false}, {9, {0, 0, 2, 2}, true}, {3, {4, 2, 2, 2}, false}},
                "111111\n111111\n1111rr\n1111rr\n"},
        // Two left-out windows stacked: both go, down to the window below.
        PlanRow{"twoLeftOut",
                {{1, {0, 0, 6, 4}, false}, {8, {0, 0, 3, 3}, true}, {9, {2, 2, 3, 2}, true}},
                "111111\n111111\n111111\n111111\n"},
        // A window partly outside the area gives only the area's part.
        PlanRow{"windowReachesOut",
                {{1, {-3, -3, 6, 6}, false}, {9, {1, 1, 4, 2}, true}},
                "111rrr\n111bbr\n111bbr\nrrrrrr\n"}),
    [](const ::testing::TestParamInfo<PlanRow>& row) { return std::string(row.param.name); });
