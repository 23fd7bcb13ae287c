/*
 * Checks, on real anonymous mappings four pages long, that discarding zeroes just the whole pages
 * of shared memory.
 */
#include "core/SharedPages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace quorvel;

namespace {

struct Mapping {
    explicit Mapping(int flags) : bytes(4 * std::size_t(::sysconf(_SC_PAGESIZE)))
    {
        data = static_cast<unsigned char*>(::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, flags | MAP_ANONYMOUS, -1, 0));
        // A non-zero fill, so that a discarded page, which reads as zeros, differs from one left
        // alone.
        std::memset(data, 0x5a, bytes);
    }
    ~Mapping() { ::munmap(data, bytes); }
    std::size_t bytes;
    unsigned char* data;
};

} // namespace

TEST(SharedPages, ASharedSurfaceIsGivenBackWholePagesOnlyAndPrivateMemoryIsLeftAlone)
{
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    Mapping shared(MAP_SHARED);
    // From inside the first page to inside the last: only the two whole pages between go.
    discardSharedPages(shared.data + 10, shared.bytes - 20);
    // With 4096-byte pages the range runs from byte 10 up to 16374, so pages 1 and 2 (bytes 4096
    // to 12287) go; the four checks sit on both sides of each edge.
    EXPECT_EQ(shared.data[page - 1], 0x5a) << "a page only partly in the range keeps its pixels";
    EXPECT_EQ(shared.data[page], 0) << "a whole page reads as zeros";
    EXPECT_EQ(shared.data[3 * page - 1], 0);
    EXPECT_EQ(shared.data[3 * page], 0x5a);

    Mapping own(MAP_PRIVATE);
    discardSharedPages(own.data, own.bytes);
    EXPECT_EQ(own.data[page], 0x5a) << "private memory (a surface that is not shared) is not touched";

    discardSharedPages(nullptr, 1 << 20); // nothing to do, nothing to crash
}
