#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvel {

// Fresh pages cost a fault each on first touch (and much more once the
// system has taken them back); faulting them in on several threads at once
// takes a fraction of the time a single writer would spend.
// (MADV_POPULATE_WRITE serialises on the address space lock; plain write
// faults do not.)

// The span the buffers are faulted in by, one thread a band.
inline constexpr std::size_t kFaultBand = std::size_t(2) << 20;

inline std::size_t faultBands(std::size_t bytes)
{
    return (bytes + kFaultBand - 1) / kFaultBand;
}

enum class PageContents { discard, keep };

// Writes into each page, on the calling thread: a zero where its contents may
// be discarded; where they are kept, by an atomic access that changes
// nothing (a read, then a write, would fault twice: once to map, once to write).
void touchPages(std::uint8_t* from, std::size_t bytes, PageContents contents = PageContents::discard);

// The same on the shared workers and the caller, one band each; returns when all are in.
void faultIn(std::uint8_t* base, std::size_t bytes, PageContents contents = PageContents::discard);

} // namespace quorvel
