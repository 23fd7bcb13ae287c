#include "core/AnonymousMapping.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

using namespace quorvel;

namespace {

std::size_t largePage()
{
    std::size_t b = 0;
    std::ifstream("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size") >> b;
    return b <= (std::size_t(32) << 20) ? b : 0;
}

// Whether any of [from, to) is still mapped in this process.
bool anyMapped(std::uintptr_t from, std::uintptr_t to)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream in(line);
        std::uintptr_t a = 0, b = 0;
        char dash = 0;
        in >> std::hex >> a >> dash >> b;
        if (a < to && from < b)
            return true;
    }
    return false;
}

struct Case {
    std::size_t bytes;
    bool hugePages;
};

class AnonymousMappingSizes : public ::testing::TestWithParam<Case> {};

} // namespace

// A mapping for large pages is rounded to them and aligned by trimming a
// larger one: every byte asked for is usable, and unmapping, also of one
// given away and adopted back, leaves nothing of it behind.
TEST_P(AnonymousMappingSizes, UsableAlignedAndUnmappedWhole)
{
    const Case c = GetParam();
    const AnonymousMapping::Options options{.reserve = true, .hugePages = c.hugePages};
    AnonymousMapping m = AnonymousMapping::map(c.bytes, options);
    ASSERT_FALSE(m.isNull());
    EXPECT_EQ(m.size(), c.bytes);
    const auto start = reinterpret_cast<std::uintptr_t>(m.data());
    const std::size_t page = c.hugePages ? largePage() : 0;
    if (page) {
        EXPECT_EQ(start % page, 0u);
    }
    m.data()[0] = 1;
    m.data()[c.bytes - 1] = 2;
    const std::size_t rounded = page ? (c.bytes + page - 1) / page * page : c.bytes;
    EXPECT_TRUE(anyMapped(start + rounded - 1, start + rounded));

    std::uint8_t* given = m.release();
    EXPECT_TRUE(m.isNull());
    AnonymousMapping back = AnonymousMapping::adopt(given, c.bytes, options);
    EXPECT_EQ(back.data()[c.bytes - 1], 2);
    back.unmap();
    EXPECT_FALSE(anyMapped(start, start + rounded));
}

INSTANTIATE_TEST_SUITE_P(AnonymousMapping, AnonymousMappingSizes,
                         ::testing::Values(Case{1, false}, Case{4097, false}, Case{1, true},
                                           Case{std::size_t(2) << 20, true},
                                           Case{std::size_t(3840) * 2160 * 4, true},
                                           Case{(std::size_t(5) << 20) + 3, true}));
