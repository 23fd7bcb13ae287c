#pragma once

#include "core/Image.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

// Turns frames of one screen area, taken while its content scrolls down, into
// one tall image. Rows of a scrolled view come back bit for bit, so frames are
// first compared through exact per-row hashes; only a frame that no exact
// alignment explains falls back to per-row signatures (the mean grey level of
// up to 64 column buckets), which tolerate content redrawn slightly
// differently. Accepted strips are copied out of their frames, so no later
// frame outlives the append that took it (the first one is the first slice).
class ScrollStitcher {
public:
    // restarted: the frame is the new first frame (the one before was not the view as drawn).
    enum class AppendKind { appended, unchanged, misaligned, full, restarted };
    struct AppendResult {
        AppendKind kind = AppendKind::unchanged;
        int rows = 0; // for appended: rows added
        bool operator==(const AppendResult&) const = default;
        static AppendResult appended(int rows) { return {AppendKind::appended, rows}; }
        static AppendResult unchanged() { return {AppendKind::unchanged, 0}; }
        static AppendResult misaligned() { return {AppendKind::misaligned, 0}; }
        static AppendResult full() { return {AppendKind::full, 0}; }
        static AppendResult restarted() { return {AppendKind::restarted, 0}; }
    };

    static constexpr int kMinWidth = 8;
    static constexpr int kMinHeight = 120;
    static constexpr int kMaxColumns = 64;

    // Absent when the first frame is smaller than 8 × 120 pixels.
    static std::unique_ptr<ScrollStitcher> create(const Image& firstFrame, int maxTotalHeight);

    AppendResult append(const Image& frame);
    // The stacked result; with a single slice, the first frame itself. Below
    // the first frame, the last rows are those of the newest frame that shows
    // the same view, so a frame taken while the program was still drawing
    // does not stay at the bottom.
    std::optional<Image> compose() const;
    // A first frame that no later view lines up with, while that view stays
    // as it is, was not the view as drawn (a screen still being repainted
    // where our selection overlay was): while nothing is stitched, the still
    // view becomes the first frame. Without it the session would never
    // stitch a row.

    // H × C bytes, row-major: byte [y·C + c] is the mean grey of bucket c of row y.
    static std::optional<std::vector<std::uint8_t>> signature(const Image& frame, int columns);

    int frameWidth() const { return frameWidth_; }
    int frameHeight() const { return frameHeight_; }
    int maxTotalHeight() const { return maxTotalHeight_; }
    int columns() const { return columns_; }
    int totalHeight() const { return totalHeight_; }
    // The first frame, then each appended strip in its own compact buffer.
    const std::vector<Image>& slices() const { return slices_; }
    // Frames in a row, since the last appended strip, in which much of the
    // view changed from the frame before while nothing could be stitched.
    int stalledFrames() const { return stalledFrames_; }

private:
    ScrollStitcher() = default;

    AppendResult decide(const Image& frame, std::vector<std::uint64_t> hashes, std::vector<std::uint8_t> signature);
    // What lined the frame up: its rows bit for bit, or signatures within their tolerance.
    enum class Evidence { exact, signatures };
    AppendResult accept(const Image& frame, int shift, Evidence evidence, std::vector<std::uint64_t> hashes,
                        std::vector<std::uint8_t> signature);
    AppendResult sameView(const Image& frame, std::vector<std::uint64_t> hashes, std::vector<std::uint8_t> signature);
    // Gives the stitched rows that line up with `frame` at `shift` this frame's
    // pixels where they differ from the last accepted frame's, so the bottom
    // shows the view as last drawn; the first frame's rows stay.
    void refreshOverlap(const Image& frame, int shift, const std::vector<std::uint64_t>& hashes);
    std::uint8_t* stitchedRow(int y);
    // Back to the state before the unconfirmed strip.
    void dropLastStrip();

    int frameWidth_ = 0;
    int frameHeight_ = 0;
    int maxTotalHeight_ = 0;
    int columns_ = 0;
    std::vector<Image> slices_;
    std::vector<int> sliceTops_;
    int totalHeight_ = 0;
    std::vector<std::uint8_t> lastSignature_;
    std::vector<std::uint64_t> lastHashes_;    // of the frame the last rows are lined up with
    std::vector<std::uint64_t> offeredHashes_; // of the frame offered last, whatever came of it
    int stalledFrames_ = 0;
    // The state before the last strip, while no later frame has agreed with
    // that strip: a frame taken while the program was still drawing agrees
    // above and shows old rows below, so its strip is only confirmed by the
    // frame after it.
    struct BeforeLastStrip {
        std::size_t slices = 0;
        std::vector<std::uint64_t> hashes;
        std::vector<std::uint8_t> signature;
    };
    std::optional<BeforeLastStrip> unconfirmed_;
};

} // namespace quorvel
