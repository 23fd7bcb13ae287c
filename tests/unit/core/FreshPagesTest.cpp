#include "core/FreshPages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace quorvel;

// A window's surface may be one it had before, pixels and all: faulting it in
// while keeping its contents changes no byte, on every thread's share.
TEST(FreshPages, KeptContentsSurviveAndDiscardedOnesAreZero)
{
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    const std::size_t bytes = 3 * kFaultBand + 5 * page; // several bands, the last one short
    auto* data = static_cast<std::uint8_t*>(
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(data, MAP_FAILED);
    for (std::size_t k = 0; k < bytes; k += page)
        data[k] = std::uint8_t(1 + k / page % 250);
    faultIn(data, bytes, PageContents::keep);
    std::size_t changed = 0;
    for (std::size_t k = 0; k < bytes; k += page)
        changed += data[k] != std::uint8_t(1 + k / page % 250);
    EXPECT_EQ(changed, 0u);

    faultIn(data, bytes);
    std::size_t left = 0;
    for (std::size_t k = 0; k < bytes; k += page)
        left += data[k] != 0;
    EXPECT_EQ(left, 0u);
    ::munmap(data, bytes);
}
