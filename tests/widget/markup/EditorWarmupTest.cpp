#include "markup/EditorWarmup.h"

#include "support/VirtualMainQueue.h"

#include <gtest/gtest.h>

#include <memory>

using namespace quorvel;

// The pieces run on their own turns until every one is done, and only once
// a process: the pointer coming back onto a thumbnail loads nothing again.
TEST(EditorWarmup, RunsItsPiecesOnceThenStops)
{
    test::VirtualMainQueue queue;
    EditorWarmup warmup(queue);
    warmup.start(2.0);
    EXPECT_FALSE(warmup.done()) << "the main thread's part waits for its turns";
    queue.advance(1.0);
    EXPECT_TRUE(warmup.done());
    EXPECT_EQ(queue.pending(), 0u);
    warmup.start(2.0);
    EXPECT_EQ(queue.pending(), 0u);
}

// An editor may open, and the program may end, while the warm-up is under
// way: what it left queued then does nothing.
TEST(EditorWarmup, GoneMidwayLeavesNothingToRun)
{
    test::VirtualMainQueue queue;
    auto warmup = std::make_unique<EditorWarmup>(queue);
    warmup->start(1.0);
    queue.drain(); // the worker's part and the first piece
    ASSERT_FALSE(warmup->done());
    warmup.reset();
    queue.advance(1.0);
    EXPECT_EQ(queue.pending(), 0u);
}
