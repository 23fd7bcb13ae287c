/*
 * Checks the choice of a processor with a table of plain inputs, then the real pinning against the
 * kernel's own affinity masks. The pinning part runs in a child process, where one thread reserves
 * and starts a second, which inherits the pin and then moves off it. The child's exit code carries
 * the verdict: zero, or the number of the last check that failed.
 */
#include "core/CpuReservation.h"

#include <sched.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

using namespace quorvel;

TEST(CpuReservation, ChoosesTheFastestProcessorAndNoneWhenTooFewToSpare)
{
    // Zero clocks tell nothing apart, so the highest-numbered allowed processor is expected: 7 of
    // 0 to 7, 15 of the odd ones.
    const std::vector<long> unknown8(8, 0);
    struct Case {
        std::vector<int> allowed;
        std::vector<long> maxKHz;
        std::optional<int> chosen;
    } cases[] = {
        {{}, {}, std::nullopt},
        {{0, 1, 2, 3, 4, 5, 6}, std::vector<long>(7, 0), std::nullopt},
        {{0, 1, 2, 3, 4, 5, 6, 7}, unknown8, 7},
        // The process may be confined to some processors only.
        {{1, 3, 5, 7, 9, 11, 13, 15}, unknown8, 15},
        // Fast cores numbered before slow ones: the last fast one, not the last.
        {{0, 1, 2, 3, 4, 5, 6, 7}, {5000, 5000, 5000, 5000, 3000, 3000, 3000, 3000}, 3},
        {{0, 1, 2, 3, 4, 5, 6, 7}, {3000, 3000, 3000, 3000, 3000, 3000, 3000, 4000}, 7},
        {{0, 1, 2, 3, 4, 5, 6, 7}, std::vector<long>(3, 0), std::nullopt}, // clocks not matching
    };
    for (const Case& c : cases)
        EXPECT_EQ(CpuReservation::choose(c.allowed, c.maxKHz), c.chosen) << c.allowed.size() << " processors";
}

namespace {
cpu_set_t affinity()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    ::sched_getaffinity(0, sizeof set, &set);
    return set;
}
} // namespace

// In a child process: the pin is the process's for good.
TEST(CpuReservation, TheReservingThreadHasItsProcessorAloneAndOthersMoveOffIt)
{
    const cpu_set_t before = affinity();
    if (CPU_COUNT(&before) < CpuReservation::kMinimumCpus)
        GTEST_SKIP() << "fewer processors than a reservation needs";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            int code = 0;
            std::thread interface([&] {
                CpuReservation::reserveForCaller();
                const cpu_set_t own = affinity();
                if (CPU_COUNT(&own) != 1)
                    code = 1;
                // A new thread starts with its creator's mask, so this one must be started after
                // the reservation to begin on the reserved processor.
                std::thread started([&] {
                    const cpu_set_t inherited = affinity();
                    if (!CPU_EQUAL(&inherited, &own))
                        code = 2;
                    CpuReservation::keepOff();
                    cpu_set_t expected = before;
                    // With own a subset of before, the exclusive or takes it out: 0 to 7 with 7
                    // reserved leaves 0 to 6.
                    CPU_XOR(&expected, &before, &own);
                    const cpu_set_t after = affinity();
                    if (!CPU_EQUAL(&after, &expected))
                        code = 3;
                });
                started.join();
                if (CpuReservation::backgroundCpus() != CPU_COUNT(&before) - 1)
                    code = 4;
            });
            interface.join();
            std::exit(code);
        },
        testing::ExitedWithCode(0), "");
}
