/*
 * Checks that run() calls its body once for each index and has finished them all when it returns,
 * also for nested runs and for several callers on one pool.
 */
#include "core/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace quorvel;

namespace {

// How often each index ran.
std::vector<int> runCounts(WorkerPool& pool, int count)
{
    // Atomic, since bodies may run on several threads at once; a negative count becomes an empty
    // vector.
    std::vector<std::atomic<int>> ran(std::size_t(std::max(count, 0)));
    pool.run(count, [&](int i) { ++ran[std::size_t(i)]; });
    std::vector<int> out;
    for (auto& r : ran)
        out.push_back(r.load());
    return out;
}

} // namespace

TEST(WorkerPool, EveryIndexRunsExactlyOnceWhateverTheCountAgainstTheThreads)
{
    struct Case {
        int threads, count;
    } cases[] = {{3, 0}, {3, 1}, {3, 2}, {3, 4}, {3, 50}, {0, 5}};
    for (const Case& c : cases) {
        WorkerPool pool(c.threads);
        for (int round = 0; round < 3; ++round) // stale queue entries of one run must not touch the next
            EXPECT_EQ(runCounts(pool, c.count), std::vector<int>(std::size_t(c.count), 1))
                << c.threads << " threads, " << c.count << " indices, round " << round;
    }
}

TEST(WorkerPool, ARunFromInsideABodyFinishesEvenWithEveryThreadBusy)
{
    WorkerPool pool(1);
    std::atomic<int> inner{0};
    pool.run(4, [&](int) { pool.run(4, [&](int) { ++inner; }); });
    // Four outer bodies each start four inner ones: 4 * 4 = 16.
    EXPECT_EQ(inner.load(), 16);
}

TEST(WorkerPool, RunsFromSeveralThreadsAtOnceEachGetAllTheirIndices)
{
    WorkerPool pool(2);
    std::vector<std::thread> callers;
    std::vector<std::vector<int>> results(4);
    for (std::size_t k = 0; k < results.size(); ++k)
        callers.emplace_back([&, k] {
            for (int round = 0; round < 50; ++round) {
                // Each caller writes just its own slot and the slots are read after the joins, so
                // no lock is needed.
                results[k] = runCounts(pool, 9);
                // Stopping here keeps the wrong counts for the check below; a later good round
                // would overwrite them.
                if (results[k] != std::vector<int>(9, 1))
                    return;
            }
        });
    for (auto& t : callers)
        t.join();
    for (const auto& r : results)
        EXPECT_EQ(r, std::vector<int>(9, 1));
}
