/*
 * Checks on a virtual clock that SessionEnd quits once, when nothing is busy any more or at its
 * time bound, and not at all if it is destroyed first. begin() starts the looks and
 * queue.advance() lets them happen, so no real time passes.
 */
#include "app/SessionEnd.h"

#include "support/VirtualMainQueue.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {
struct Row {
    const char* name;
    double busyFor;  // seconds of the queue's clock during which something is busy
    double quitsAt;  // when the program quits
};

class SessionEndTable : public ::testing::TestWithParam<Row> {};

TEST_P(SessionEndTable, QuitsOnceNothingIsBusyOrAtTheBound)
{
    const Row row = GetParam();
    test::VirtualMainQueue queue;
    int quits = 0;
    double quitAt = -1;
    // The 1e-9 absorbs rounding in the clock, so a look at 0.5 s no longer counts as busy for half
    // a second.
    SessionEnd end(queue, [&] { return queue.now() < row.busyFor - 1e-9; }, [&] {
        ++quits;
        quitAt = queue.now();
    });
    end.begin();
    end.begin(); // a second signal while ending
    queue.advance(10);
    EXPECT_EQ(quits, 1);
    // Busyness is looked at in steps, so the quit may come slightly after the work ends.
    EXPECT_NEAR(quitAt, row.quitsAt, 0.03);
}

INSTANTIATE_TEST_SUITE_P(Rows, SessionEndTable,
                         ::testing::Values(Row{"idle", 0, 0}, Row{"aWriteOfHalfASecond", 0.5, 0.5},
                                           Row{"busyForEver", 1000, SessionEnd::kBoundSeconds}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(SessionEnd, GoneBeforeItsNextLookNeverCallsBack)
{
    test::VirtualMainQueue queue;
    int quits = 0;
    {
        SessionEnd end(queue, [] { return true; }, [&] { ++quits; });
        end.begin();
    }
    queue.advance(10);
    EXPECT_EQ(quits, 0);
}
} // namespace
