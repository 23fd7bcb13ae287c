#include "FreshPages.h"

#include "Parallel.h"

#include <algorithm>

#include <unistd.h>

namespace quorvel {

void touchPages(std::uint8_t* from, std::size_t bytes, PageContents contents)
{
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    if (contents == PageContents::keep) {
        // Zero for zero leaves any other byte as it is, and the processor
        // takes the access as a write either way; an atomic "or 0" may be
        // compiled to a plain read.
        for (std::size_t k = 0; k < bytes; k += page) {
            std::uint8_t zero = 0;
            __atomic_compare_exchange_n(from + k, &zero, std::uint8_t(0), false, __ATOMIC_RELAXED, __ATOMIC_RELAXED);
        }
        return;
    }
    volatile std::uint8_t* touch = from;
    for (std::size_t k = 0; k < bytes; k += page)
        touch[k] = 0;
}

void faultIn(std::uint8_t* base, std::size_t bytes, PageContents contents)
{
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    const std::size_t pages = (bytes + page - 1) / page;
    const int parts = int(std::min(faultBands(bytes), std::size_t(workerCount())));
    parallelFor(parts, [&](int i) {
        const std::size_t from = pages * std::size_t(i) / std::size_t(parts) * page;
        const std::size_t to = std::min(bytes, pages * std::size_t(i + 1) / std::size_t(parts) * page);
        touchPages(base + from, to - from, contents);
    });
}

} // namespace quorvel
