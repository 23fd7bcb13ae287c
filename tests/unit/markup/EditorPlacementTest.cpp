#include "markup/EditorPlacement.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

struct PlacementRow {
    const char* name;
    QSize wanted, minimum;
    QMargins frame;
    QRect monitor; // native pixels
    double scale;
    int reserved;  // a panel along the monitor's top, in device-independent pixels
    QRect expected;
};

// Qt keeps a monitor's top-left where the window system has it and divides its size by the scale.
QRect available(const PlacementRow& row)
{
    return {row.monitor.x(), row.monitor.y() + row.reserved, int(row.monitor.width() / row.scale),
            int(row.monitor.height() / row.scale) - row.reserved};
}

class EditorPlacementTable : public ::testing::TestWithParam<PlacementRow> {};

TEST_P(EditorPlacementTable, CentredInsideItsMonitorAtItsRealSize)
{
    const PlacementRow& row = GetParam();
    const QRect area = available(row);
    const QRect placed = EditorPlacement::place(row.wanted, row.minimum, row.frame, area);
    EXPECT_EQ(placed, row.expected);
    const QRect outer = placed.marginsAdded(row.frame);
    if (row.minimum.width() + row.frame.left() + row.frame.right() <= area.width() &&
        row.minimum.height() + row.frame.top() + row.frame.bottom() <= area.height()) {
        EXPECT_TRUE(area.contains(outer)) << "the window spills off its monitor";
    }
    EXPECT_GE(placed.width(), row.minimum.width());
    EXPECT_GE(placed.height(), row.minimum.height());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EditorPlacementTable,
    ::testing::Values(
        // The toolbar's width, not the 640 asked for first, is centred.
        PlacementRow{"wideMonitor", {912, 600}, {912, 300}, {}, {0, 0, 1920, 1080}, 1, 0, {504, 240, 912, 600}},
        PlacementRow{"decorationsAndAPanel", {912, 600}, {912, 300}, {1, 22, 1, 1}, {0, 0, 1920, 1080}, 1, 24,
                     {504, 262, 912, 600}},
        PlacementRow{"doubleMonitorBesideThePrimary", {912, 600}, {912, 300}, {}, {1920, 0, 2560, 1600}, 2, 0,
                     {2104, 100, 912, 600}},
        PlacementRow{"oneAndAHalf", {912, 700}, {912, 300}, {}, {1600, 0, 1920, 1200}, 1.5, 0, {1784, 50, 912, 700}},
        // Larger than the monitor: shrunk to it, decorations included.
        PlacementRow{"shrunkOnANarrowDoubleMonitor", {1200, 900}, {700, 300}, {4, 24, 4, 4}, {960, 1024, 1600, 1024},
                     2, 0, {964, 1048, 792, 484}},
        // Contents that cannot shrink that far keep Done and the title bar on the monitor.
        PlacementRow{"widerThanTheMonitorCanBe", {912, 400}, {912, 300}, {}, {0, 0, 1600, 1024}, 2, 0,
                     {-112, 56, 912, 400}},
        PlacementRow{"tallerThanTheMonitorCanBe", {700, 600}, {700, 600}, {}, {0, 0, 1600, 1024}, 2, 0,
                     {50, 0, 700, 600}}),
    [](const ::testing::TestParamInfo<PlacementRow>& row) { return std::string(row.param.name); });

} // namespace
