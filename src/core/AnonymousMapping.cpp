/*
 * Owns a block of private anonymous memory obtained from mmap, optionally aligned and rounded up
 * to the system's large pages. Only the requested size is stored; the mapped length is computed
 * again from it when unmapping, so the options must stay with the memory they were used for.
 */
#include "AnonymousMapping.h"

#include <sys/mman.h>

#include <cstdint>
#include <fstream>
#include <utility>

namespace quorvel {

namespace {

// The size of the system's large pages, 0 where it has none or where they
// are too large to round a mapping up to.
std::size_t largePageBytes()
{
    // Read once and then fixed, since mapping and unmapping must round by the same value. A failed
    // read leaves 0.
    static const std::size_t bytes = [] {
        std::size_t b = 0;
        std::ifstream("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size") >> b;
        const bool power = b != 0 && (b & (b - 1)) == 0;
        return power && b <= (std::size_t(32) << 20) ? b : 0;
    }();
    return bytes;
}

} // namespace

AnonymousMapping::AnonymousMapping(AnonymousMapping&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)), options_(other.options_)
{
}

// The old memory passes to `other`, which unmaps it when destroyed.
AnonymousMapping& AnonymousMapping::operator=(AnonymousMapping&& other) noexcept
{
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(options_, other.options_);
    return *this;
}

AnonymousMapping::~AnonymousMapping()
{
    unmap();
}

AnonymousMapping AnonymousMapping::map(std::size_t bytes, Options options)
{
    AnonymousMapping m(options);
    m.atLeast(bytes);
    return m;
}

// Takes ownership: the block must have the length that mappedLength gives for these bytes and
// options, because unmap relies on it.
AnonymousMapping AnonymousMapping::adopt(std::uint8_t* data, std::size_t bytes, Options options)
{
    AnonymousMapping m(options);
    m.data_ = data;
    m.size_ = data ? bytes : 0;
    return m;
}

// Growing discards the contents and invalidates earlier pointers; the old block goes first, so a
// failure leaves the mapping empty.
std::uint8_t* AnonymousMapping::atLeast(std::size_t n)
{
    if (data_ && size_ >= n)
        return data_;
    unmap();
    if (n == 0)
        return nullptr;
    const std::size_t length = mappedLength(n);
    std::size_t align = options_.hugePages ? largePageBytes() : 0;
    if (length > SIZE_MAX - align)
        align = 0;
    const int flags = MAP_PRIVATE | MAP_ANONYMOUS | (options_.reserve ? 0 : MAP_NORESERVE);
    // Aligned by mapping a large page more and giving back what lies outside.
    void* p = ::mmap(nullptr, length + align, PROT_READ | PROT_WRITE, flags, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    auto* start = static_cast<std::uint8_t*>(p);
    if (align) {
        // With 2 MiB pages and a start 0.5 MiB past a boundary, 1.5 MiB is returned in front and
        // 0.5 MiB behind.
        const std::size_t head = (align - reinterpret_cast<std::uintptr_t>(start) % align) % align;
        if (head)
            ::munmap(start, head);
        if (align - head)
            ::munmap(start + head + length, align - head);
        start += head;
    }
    if (options_.hugePages)
        ::madvise(start, length, MADV_HUGEPAGE); // advice only: without it the pages are ordinary ones
    data_ = start;
    size_ = n;
    return data_;
}

// For example, 3 MiB becomes 4 MiB with 2 MiB pages.
std::size_t AnonymousMapping::mappedLength(std::size_t n) const
{
    const std::size_t page = options_.hugePages ? largePageBytes() : 0;
    if (!page || n > SIZE_MAX - page)
        return n;
    return (n + page - 1) / page * page;
}

// The caller must now unmap the block, at its mapped length.
std::uint8_t* AnonymousMapping::release()
{
    size_ = 0;
    return std::exchange(data_, nullptr);
}

void AnonymousMapping::unmap()
{
    if (data_)
        ::munmap(data_, mappedLength(size_));
    data_ = nullptr;
    size_ = 0;
}

} // namespace quorvel
