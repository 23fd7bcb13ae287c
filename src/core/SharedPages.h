#pragma once

#include <cstddef>

namespace quorvel {

// Gives the memory of a shared mapping (a window's shared-memory surface)
// back to the system now, rather than when the mapping goes: freeing the
// pages of a 4K surface takes about 10 ms, which a worker can spend instead
// of the main thread. Reads of the range then see zeros. Does nothing for
// memory that is not a shared mapping.
void discardSharedPages(void* data, std::size_t bytes);

} // namespace quorvel
