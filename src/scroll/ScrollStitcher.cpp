#include "ScrollStitcher.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorvel {

namespace {

constexpr double kStill = 0.98;
constexpr double kMinOverlapFraction = 0.12;
constexpr int kMinOverlapRows = 48;
constexpr int kCoarseStep = 8;
constexpr int kFineRadius = 8;
constexpr double kAccept = 0.65;
constexpr double kMargin = 0.15;
constexpr int kMeanDifference = 6; // grey levels per bucket for two rows to match

// Running sums of luminance ×256 along one BGRA row (Rec. 601 weights on the
// stored values): out[x + 1] − out[s] is the weighted sum of pixels s … x.
// One pixel's weighted value is at most 65,280, so eight fit one SSE2 register.
void greyPrefix(const std::uint8_t* px, int width, std::uint32_t* out)
{
    out[0] = 0;
    std::uint32_t run = 0;
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i weights = _mm_set_epi16(0, 77, 150, 29, 0, 77, 150, 29);
    __m128i carry = _mm_setzero_si128(); // the running sum in every lane
    // In-register prefix of four sums, then the sum so far added to each.
    auto scan = [&carry](__m128i v) {
        v = _mm_add_epi32(v, _mm_slli_si128(v, 4));
        v = _mm_add_epi32(v, _mm_slli_si128(v, 8));
        v = _mm_add_epi32(v, carry);
        carry = _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 3));
        return v;
    };
    for (; x + 8 <= width; x += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + x * 4));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + x * 4 + 16));
        // madd gives (29B + 150G, 77R) per pixel; adding the swapped pair leaves each pixel's total twice.
        __m128i p0 = _mm_madd_epi16(_mm_unpacklo_epi8(a, zero), weights);
        __m128i p1 = _mm_madd_epi16(_mm_unpackhi_epi8(a, zero), weights);
        __m128i p2 = _mm_madd_epi16(_mm_unpacklo_epi8(b, zero), weights);
        __m128i p3 = _mm_madd_epi16(_mm_unpackhi_epi8(b, zero), weights);
        p0 = _mm_add_epi32(p0, _mm_shuffle_epi32(p0, _MM_SHUFFLE(2, 3, 0, 1)));
        p1 = _mm_add_epi32(p1, _mm_shuffle_epi32(p1, _MM_SHUFFLE(2, 3, 0, 1)));
        p2 = _mm_add_epi32(p2, _mm_shuffle_epi32(p2, _MM_SHUFFLE(2, 3, 0, 1)));
        p3 = _mm_add_epi32(p3, _mm_shuffle_epi32(p3, _MM_SHUFFLE(2, 3, 0, 1)));
        const __m128i lo = _mm_castps_si128(
            _mm_shuffle_ps(_mm_castsi128_ps(p0), _mm_castsi128_ps(p1), _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128i hi = _mm_castps_si128(
            _mm_shuffle_ps(_mm_castsi128_ps(p2), _mm_castsi128_ps(p3), _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 1), scan(lo));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 5), scan(hi));
    }
    run = std::uint32_t(_mm_cvtsi128_si32(carry));
#endif
    for (; x < width; ++x) {
        const std::uint8_t* p = px + x * 4;
        out[x + 1] = run += 29u * p[0] + 150u * p[1] + 77u * p[2];
    }
}

// Σ|a − b| over one signature row.
int rowDistance(const std::uint8_t* a, const std::uint8_t* b, int columns)
{
    int sum = 0, c = 0;
#if defined(__SSE2__)
    __m128i acc = _mm_setzero_si128();
    for (; c + 16 <= columns; c += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + c));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + c));
        acc = _mm_add_epi64(acc, _mm_sad_epu8(va, vb));
    }
    sum = _mm_cvtsi128_si32(acc) + _mm_cvtsi128_si32(_mm_srli_si128(acc, 8));
#endif
    for (; c < columns; ++c)
        sum += std::abs(int(a[c]) - int(b[c]));
    return sum;
}

struct Matcher {
    const std::uint8_t* previous;
    const std::uint8_t* next;
    int columns;
    int limit;

    bool rowsMatch(int newRow, int oldRow) const
    {
        return rowDistance(next + std::size_t(newRow) * std::size_t(columns),
                           previous + std::size_t(oldRow) * std::size_t(columns), columns) <= limit;
    }
    // Matched fraction of new rows 0, step, 2·step … < height − shift against
    // old rows + shift. Gives up (answering no more than `toBeat`) as soon as
    // the rows left could no longer lift it above `toBeat`.
    double ratio(int shift, int height, int step, double toBeat = -1.0) const
    {
        const int compared = (height - shift + step - 1) / step;
        if (compared <= 0)
            return 0.0;
        int matched = 0, left = compared;
        for (int i = 0; i < height - shift; i += step) {
            matched += rowsMatch(i, i + shift);
            --left;
            if (double(matched + left) / double(compared) <= toBeat)
                return toBeat;
        }
        return double(matched) / double(compared);
    }
};

} // namespace

std::optional<std::vector<std::uint8_t>> ScrollStitcher::signature(const Image& frame, int columns)
{
    const int w = frame.width(), h = frame.height();
    if (frame.isNull() || columns < 1 || columns > w || w > 65793)
        return std::nullopt;
    std::vector<int> start(static_cast<std::size_t>(columns) + 1);
    for (int c = 0; c < columns; ++c)
        start[std::size_t(c)] = int(std::int64_t(c) * w / columns);
    std::vector<int> end(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c)
        end[std::size_t(c)] = std::max(start[std::size_t(c)] + 1, int(std::int64_t(c + 1) * w / columns));

    std::vector<std::uint8_t> out(std::size_t(h) * std::size_t(columns));
    // Row sums stay below 2^32 up to 65,793 pixels; wider frames are not screens.
    std::vector<std::uint32_t> prefix(static_cast<std::size_t>(w) + 1);
    std::vector<std::uint32_t> divisor(static_cast<std::size_t>(columns));
    std::vector<double> reciprocal(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c) {
        divisor[std::size_t(c)] = std::uint32_t(end[std::size_t(c)] - start[std::size_t(c)]) * 256u;
        reciprocal[std::size_t(c)] = 1.0 / divisor[std::size_t(c)];
    }
    for (int y = 0; y < h; ++y) {
        greyPrefix(frame.row(y), w, prefix.data());
        std::uint8_t* row = out.data() + std::size_t(y) * std::size_t(columns);
        for (int c = 0; c < columns; ++c) {
            const std::uint32_t sum = prefix[std::size_t(end[std::size_t(c)])] - prefix[std::size_t(start[std::size_t(c)])];
            // The mean rounded down, by multiplying: a division per bucket would cost more than the pixels.
            const std::uint32_t d = divisor[std::size_t(c)];
            std::uint32_t q = std::uint32_t(double(sum) * reciprocal[std::size_t(c)]);
            if (std::uint64_t(q) * d > sum)
                --q;
            else if (std::uint64_t(q + 1) * d <= sum)
                ++q;
            row[c] = std::uint8_t(q);
        }
    }
    return out;
}

std::unique_ptr<ScrollStitcher> ScrollStitcher::create(const Image& firstFrame, int maxTotalHeight)
{
    if (firstFrame.isNull() || firstFrame.height() < kMinHeight || firstFrame.width() < kMinWidth)
        return nullptr;
    const int columns = std::min(firstFrame.width(), kMaxColumns);
    auto sig = signature(firstFrame, columns);
    if (!sig)
        return nullptr;
    std::unique_ptr<ScrollStitcher> s(new ScrollStitcher);
    s->frameWidth_ = firstFrame.width();
    s->frameHeight_ = firstFrame.height();
    s->maxTotalHeight_ = std::max(firstFrame.height(), maxTotalHeight);
    s->columns_ = columns;
    s->slices_ = {firstFrame};
    s->totalHeight_ = firstFrame.height();
    s->lastSignature_ = std::move(*sig);
    s->tail_ = firstFrame;
    return s;
}

ScrollStitcher::AppendResult ScrollStitcher::append(const Image& frame)
{
    const int H = frameHeight_, C = columns_;
    if (totalHeight_ >= maxTotalHeight_)
        return AppendResult::full();
    if (frame.width() != frameWidth_ || frame.height() != H)
        return AppendResult::misaligned();
    auto next = signature(frame, C);
    if (!next)
        return AppendResult::misaligned();

    const Matcher m{lastSignature_.data(), next->data(), C, kMeanDifference * C};
    const double still = m.ratio(0, H, 1);
    // The view has not moved: this frame is the newer picture of the last rows.
    auto sameView = [&] {
        if (!tail_.isNull())
            tail_ = frame;
        lastSignature_ = std::move(*next);
        return AppendResult::unchanged();
    };
    if (still >= kStill)
        return sameView();

    const int minOverlap = std::max(int(H * kMinOverlapFraction), kMinOverlapRows);
    const int maxShift = H - minOverlap;
    double best = -1.0;
    int bestShift = 0;
    for (int s = 1; s <= maxShift; ++s) {
        const double r = m.ratio(s, H, kCoarseStep, best);
        if (r > best) { // ties keep the smaller shift
            best = r;
            bestShift = s;
        }
    }
    const int lo = std::max(bestShift - kFineRadius, 1), hi = std::min(bestShift + kFineRadius, maxShift);
    double fine = 0.0;
    for (int s = lo; s <= hi; ++s) {
        const double r = m.ratio(s, H, 1, fine);
        if (r > fine) {
            fine = r;
            bestShift = s;
        }
    }

    if (!(fine >= kAccept && still + kMargin < fine))
        return still >= kAccept ? sameView() : AppendResult::misaligned();

    const int rows = std::min(maxTotalHeight_ - totalHeight_, bestShift);
    Image strip = frame.subImage({0, H - bestShift, frame.width(), rows});
    if (strip.isNull() || strip.height() != rows)
        return AppendResult::misaligned();
    slices_.push_back(strip);
    totalHeight_ += rows;
    lastSignature_ = std::move(*next);
    tail_ = rows == bestShift ? frame : Image();
    return totalHeight_ < maxTotalHeight_ ? AppendResult::appended(rows) : AppendResult::full();
}

std::optional<Image> ScrollStitcher::compose() const
{
    if (slices_.empty())
        return std::nullopt;
    if (slices_.size() == 1)
        return slices_.front();
    Image canvas = Image::createUninitialized(frameWidth_, totalHeight_); // every row is written below
    if (canvas.isNull())
        return std::nullopt;
    int top = 0;
    for (const Image& slice : slices_) {
        for (int y = 0; y < slice.height(); ++y)
            std::memcpy(canvas.mutableRow(top + y), slice.row(y), std::size_t(frameWidth_) * 4);
        top += slice.height();
    }
    if (!tail_.isNull())
        for (int y = std::max(frameHeight_, totalHeight_ - frameHeight_); y < totalHeight_; ++y)
            std::memcpy(canvas.mutableRow(y), tail_.row(y - (totalHeight_ - frameHeight_)), std::size_t(frameWidth_) * 4);
    return canvas;
}

} // namespace quorvel
