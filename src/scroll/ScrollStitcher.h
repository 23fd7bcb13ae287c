#pragma once

#include "core/Image.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

// Turns frames of one screen area, taken while its content scrolls down, into
// one tall image. Frames are compared through per-row signatures (the mean
// grey level of up to 64 column buckets), never pixel by pixel.
class ScrollStitcher {
public:
    enum class AppendKind { appended, unchanged, misaligned, full };
    struct AppendResult {
        AppendKind kind = AppendKind::unchanged;
        int rows = 0; // for appended: rows added
        bool operator==(const AppendResult&) const = default;
        static AppendResult appended(int rows) { return {AppendKind::appended, rows}; }
        static AppendResult unchanged() { return {AppendKind::unchanged, 0}; }
        static AppendResult misaligned() { return {AppendKind::misaligned, 0}; }
        static AppendResult full() { return {AppendKind::full, 0}; }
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

    // H × C bytes, row-major: byte [y·C + c] is the mean grey of bucket c of row y.
    static std::optional<std::vector<std::uint8_t>> signature(const Image& frame, int columns);

    int frameWidth() const { return frameWidth_; }
    int frameHeight() const { return frameHeight_; }
    int maxTotalHeight() const { return maxTotalHeight_; }
    int columns() const { return columns_; }
    int totalHeight() const { return totalHeight_; }
    const std::vector<Image>& slices() const { return slices_; }

private:
    ScrollStitcher() = default;

    int frameWidth_ = 0;
    int frameHeight_ = 0;
    int maxTotalHeight_ = 0;
    int columns_ = 0;
    std::vector<Image> slices_;
    int totalHeight_ = 0;
    std::vector<std::uint8_t> lastSignature_;
    Image tail_; // the newest frame lined up with the last rows; null once a strip was cut short
};

} // namespace quorvel
