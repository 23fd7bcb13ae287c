#include "AnonymousMapping.h"

#include <sys/mman.h>

#include <utility>

namespace quorvel {

AnonymousMapping::AnonymousMapping(AnonymousMapping&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)), options_(other.options_)
{
}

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

AnonymousMapping AnonymousMapping::adopt(std::uint8_t* data, std::size_t bytes)
{
    AnonymousMapping m;
    m.data_ = data;
    m.size_ = data ? bytes : 0;
    return m;
}

std::uint8_t* AnonymousMapping::atLeast(std::size_t n)
{
    if (data_ && size_ >= n)
        return data_;
    unmap();
    if (n == 0)
        return nullptr;
    const int flags = MAP_PRIVATE | MAP_ANONYMOUS | (options_.reserve ? 0 : MAP_NORESERVE);
    void* p = ::mmap(nullptr, n, PROT_READ | PROT_WRITE, flags, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    if (options_.hugePages)
        ::madvise(p, n, MADV_HUGEPAGE); // advice only: without it the pages are ordinary ones
    data_ = static_cast<std::uint8_t*>(p);
    size_ = n;
    return data_;
}

std::uint8_t* AnonymousMapping::release()
{
    size_ = 0;
    return std::exchange(data_, nullptr);
}

void AnonymousMapping::unmap()
{
    if (data_)
        ::munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
}

} // namespace quorvel
