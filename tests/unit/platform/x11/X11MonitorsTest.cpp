// The displays of an X screen as RandR lists them, and the whole root when it lists none.
#include "platform/x11/X11Monitors.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quorvel;

namespace {
X11Monitor monitor(const char* name, PixelRect native, bool primary)
{
    X11Monitor m;
    m.name = name;
    m.displayID = X11Monitors::identifierFor(0, m.name);
    m.native = native;
    m.primary = primary;
    return m;
}

struct ArrangeCase {
    const char* name;
    std::vector<X11Monitor> listed;
    int rootWidth, rootHeight;
    std::vector<const char*> order; // names, the first the primary
    PixelRect first;
};
void PrintTo(const ArrangeCase& c, std::ostream* os) { *os << c.name; }
} // namespace

class X11MonitorsArranged : public ::testing::TestWithParam<ArrangeCase> {};

TEST_P(X11MonitorsArranged, PrimaryFirstAndTheRootWhenNoneIsListed)
{
    const ArrangeCase& c = GetParam();
    const std::vector<X11Monitor> out = X11Monitors::arranged(c.listed, c.rootWidth, c.rootHeight);
    ASSERT_EQ(out.size(), c.order.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].name, c.order[i]) << "at " << i;
        EXPECT_EQ(out[i].primary, i == 0) << "at " << i;
    }
    if (!out.empty()) {
        EXPECT_EQ(out.front().native, c.first);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lists, X11MonitorsArranged,
    ::testing::Values(
        ArrangeCase{"noneListed", {}, 1280, 720, {"screen"}, {0, 0, 1280, 720}},
        ArrangeCase{"noneListedOnAnEmptyRoot", {}, 0, 720, {}, {}},
        ArrangeCase{"theRootIsNotAddedToListedOnes",
                    {monitor("RIGHT", {960, 0, 960, 1080}, false), monitor("LEFT", {0, 0, 960, 1080}, false)},
                    1920, 1080, {"LEFT", "RIGHT"}, {0, 0, 960, 1080}},
        ArrangeCase{"primaryFirst",
                    {monitor("LEFT", {0, 0, 1600, 900}, false), monitor("RIGHT", {1600, 0, 1280, 1024}, true)},
                    2880, 1024, {"RIGHT", "LEFT"}, {1600, 0, 1280, 1024}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(X11Monitors, TheWholeRootKeepsTheIdentifierOfOneAlwaysThere)
{
    // The screen list and the capture service each make the root's display:
    // both must name it alike, whatever its size.
    EXPECT_EQ(X11Monitors::arranged({}, 1280, 720).front().displayID,
              X11Monitors::arranged({}, 1600, 900).front().displayID);
}
