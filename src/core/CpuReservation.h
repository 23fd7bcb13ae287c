#pragma once

#include <optional>
#include <vector>

namespace quorvel {

// Gives the interface thread a processor of its own, which the program's own
// background threads keep off. Some schedulers wake a thread on the processor
// it last ran on even while others are idle, and move it only after
// milliseconds: then a capture's encoding, or the history copy after it,
// keeps the interface waiting although the machine has processors to spare.
class CpuReservation {
public:
    // Fewer processors than this are all left to the encoding.
    static constexpr int kMinimumCpus = 8;

    // The processor to reserve out of `allowed`, given each one's top clock
    // (0 where unknown): the fastest, the highest numbered among equals, or
    // none when there are too few to spare one.
    static std::optional<int> choose(const std::vector<int>& allowed, const std::vector<long>& maxKHz);

    // Pins the calling thread to a processor of its own, where there are
    // enough. Threads it starts afterwards inherit the pin until they call
    // keepOff().
    static void reserveForCaller();

    // Moves the calling thread off the reserved processor. Cheap when done
    // already, so a thread may call it before each piece of work.
    static void keepOff();

    // How many processors the background work may use.
    static int backgroundCpus();
};

} // namespace quorvel
