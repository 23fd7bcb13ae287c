#include "SharedPages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace quorvel {

void discardSharedPages(void* data, std::size_t bytes)
{
    const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const auto begin = (std::uintptr_t(data) + page - 1) / page * page;
    const auto end = (std::uintptr_t(data) + bytes) / page * page;
    if (!data || end <= begin)
        return;
    // Refused (EINVAL) for private memory, which is then left as it is.
    ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_REMOVE);
}

} // namespace quorvel
