#pragma once

#include <atomic>
#include <climits>

namespace quorvel {

// How far the producer of an image still being written has got, rows from
// the top down: a screen grab hands its frame on while the server sends the
// rest, and the encoder deflates the top while the bottom arrives. The
// producer never takes a lock: a grab that waited on its readers would
// keep the server waiting too.
class ImageGrowth {
public:
    // The producer's word that rows [0, rows) are written and will not change.
    void reach(int rows);
    // The producer's last word: every row is written, or it gave up and the
    // image will never be whole.
    void finish(bool whole);

    // Waits until rows [0, rows) are written; false once the producer gave up.
    bool waitFor(int rows) const;
    bool abandoned() const;
    bool finishedWhole() const;

private:
    enum State : int { kGrowing, kWhole, kAbandoned };
    std::atomic<int> rows_{0}; // INT_MAX once finished
    std::atomic<int> state_{kGrowing};
};

} // namespace quorvel
