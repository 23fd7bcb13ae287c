/*
 * Publishes one producer's row count and final state through atomics, on which readers sleep until
 * enough rows are in.
 */
#include "ImageGrowth.h"

namespace quorvel {

void ImageGrowth::reach(int rows)
{
    // One producer: nobody else moves the count.
    if (rows <= rows_.load(std::memory_order_relaxed))
        return;
    rows_.store(rows, std::memory_order_release);
    rows_.notify_all();
}

void ImageGrowth::finish(bool whole)
{
    // The state is set before the count, so a reader woken by INT_MAX already sees how it ended.
    // The first finish() decides; a later one cannot change it.
    int expected = kGrowing;
    state_.compare_exchange_strong(expected, whole ? kWhole : kAbandoned, std::memory_order_acq_rel);
    rows_.store(INT_MAX, std::memory_order_release);
    rows_.notify_all();
}

bool ImageGrowth::waitFor(int rows) const
{
    for (int now = rows_.load(std::memory_order_acquire); now < rows; now = rows_.load(std::memory_order_acquire))
        rows_.wait(now, std::memory_order_acquire);
    return !abandoned();
}

bool ImageGrowth::finishedWhole() const
{
    return state_.load(std::memory_order_acquire) == kWhole;
}

bool ImageGrowth::abandoned() const
{
    return state_.load(std::memory_order_acquire) == kAbandoned;
}

} // namespace quorvel
