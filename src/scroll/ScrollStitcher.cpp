#include "ScrollStitcher.h"

#include <algorithm>
#include <bit>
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
constexpr double kAccept = 0.65; // below it, a frame no shift explains is misaligned rather than unchanged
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

// The fewest rows two frames must share to be lined up.
int minOverlapRows(int height)
{
    return std::max(int(height * kMinOverlapFraction), kMinOverlapRows);
}

struct Matcher {
    const std::uint8_t* previous;
    const std::uint8_t* next;
    int columns;
    int limit;

    int distance(int newRow, int oldRow) const
    {
        return rowDistance(next + std::size_t(newRow) * std::size_t(columns),
                           previous + std::size_t(oldRow) * std::size_t(columns), columns);
    }
    bool rowsMatch(int newRow, int oldRow) const { return distance(newRow, oldRow) <= limit; }
    // Matched fraction of the rows at shift 0.
    double stillness(int height) const
    {
        int matched = 0;
        for (int i = 0; i < height; ++i)
            matched += rowsMatch(i, i);
        return double(matched) / double(height);
    }
    // Whether new rows 0, step, 2·step … < height − shift all match old rows + shift.
    bool allMatch(int shift, int height, int step) const
    {
        for (int i = 0; i < height - shift; i += step)
            if (!rowsMatch(i, i + shift))
                return false;
        return true;
    }
    // Σ distance over every overlapping row, or −1 as soon as one row does not match.
    std::int64_t totalDistance(int shift, int height) const
    {
        std::int64_t sum = 0;
        for (int i = 0; i < height - shift; ++i) {
            const int d = distance(i, i + shift);
            if (d > limit)
                return -1;
            sum += d;
        }
        return sum;
    }
};

constexpr std::uint64_t kHashMultiplier = 0x9E3779B97F4A7C15ull; // odd, so every step is a bijection

std::uint64_t mix(std::uint64_t h, std::uint64_t word)
{
    // The turn brings the high bits, which a multiply never carries down, to where the next one spreads them.
    return std::rotl((h ^ word) * kHashMultiplier, 31);
}

std::uint64_t load64(const std::uint8_t* p)
{
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}

// Multiply-xor over the row's 64-bit words in eight independent lanes, so
// the multiplies overlap rather than each waiting for the one before (named
// lanes, since arrays of them went through the stack).
std::uint64_t rowHash(const std::uint8_t* px, int width)
{
    const std::size_t bytes = std::size_t(width) * 4;
    std::uint64_t l0 = 1, l1 = 2, l2 = 3, l3 = 4, l4 = 5, l5 = 6, l6 = 7, l7 = 8;
    std::size_t i = 0;
    for (; i + 64 <= bytes; i += 64) {
        const std::uint8_t* p = px + i;
        l0 = mix(l0, load64(p));
        l1 = mix(l1, load64(p + 8));
        l2 = mix(l2, load64(p + 16));
        l3 = mix(l3, load64(p + 24));
        l4 = mix(l4, load64(p + 32));
        l5 = mix(l5, load64(p + 40));
        l6 = mix(l6, load64(p + 48));
        l7 = mix(l7, load64(p + 56));
    }
    std::uint64_t h = bytes;
    for (; i < bytes; i += 4) {
        std::uint32_t word;
        std::memcpy(&word, px + i, 4);
        h = mix(h, word);
    }
    for (std::uint64_t l : {l0, l1, l2, l3, l4, l5, l6, l7})
        h = mix(h, l);
    return h;
}

// The smallest shift in 1 … maxShift at which every overlapping row of the
// new frame is bit for bit the old row it lands on, or 0. Periodic content
// (blank lines, a grid, repeated rows) can line up at several shifts; the
// smallest never appends a row the result already holds, and whatever a
// larger true shift would have added on top repeats a pattern the matched
// rows already show. An overlap of one repeated row (a blank view) pins no
// shift at all and gives none.
int exactShift(const std::vector<std::uint64_t>& previous, const std::vector<std::uint64_t>& next, int maxShift)
{
    const int H = int(next.size());
    int uniformTop = 1; // rows 0 … uniformTop − 1 of the new frame are one and the same row
    while (uniformTop < H && next[std::size_t(uniformTop)] == next[0])
        ++uniformTop;
    for (int s = 1; s <= maxShift && H - s > uniformTop; ++s)
        if (std::equal(next.begin(), next.end() - s, previous.begin() + s))
            return s;
    return 0;
}

} // namespace

namespace {
// The signature, row by row: `visit(y, row)` sees each row first and, when it
// fills in the signature row itself (answering true), the pixels are not summed.
// Rows are hashed in the same pass, while they are in the cache.
template <class Visit>
std::optional<std::vector<std::uint8_t>> signatureOf(const Image& frame, int columns, Visit visit)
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
        std::uint8_t* row = out.data() + std::size_t(y) * std::size_t(columns);
        if (visit(y, row))
            continue;
        greyPrefix(frame.row(y), w, prefix.data());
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
} // namespace

std::optional<std::vector<std::uint8_t>> ScrollStitcher::signature(const Image& frame, int columns)
{
    return signatureOf(frame, columns, [](int, std::uint8_t*) { return false; });
}

std::unique_ptr<ScrollStitcher> ScrollStitcher::create(const Image& firstFrame, int maxTotalHeight)
{
    if (firstFrame.isNull() || firstFrame.height() < kMinHeight || firstFrame.width() < kMinWidth)
        return nullptr;
    const int columns = std::min(firstFrame.width(), kMaxColumns);
    std::vector<std::uint64_t> hashes(static_cast<std::size_t>(firstFrame.height()));
    auto sig = signatureOf(firstFrame, columns, [&](int y, std::uint8_t*) {
        hashes[std::size_t(y)] = rowHash(firstFrame.row(y), firstFrame.width());
        return false;
    });
    if (!sig)
        return nullptr;
    std::unique_ptr<ScrollStitcher> s(new ScrollStitcher);
    s->frameWidth_ = firstFrame.width();
    s->frameHeight_ = firstFrame.height();
    s->maxTotalHeight_ = std::max(firstFrame.height(), maxTotalHeight);
    s->columns_ = columns;
    s->slices_ = {firstFrame};
    s->sliceTops_ = {0};
    s->totalHeight_ = firstFrame.height();
    s->lastSignature_ = std::move(*sig);
    s->offeredHashes_ = hashes;
    s->lastHashes_ = std::move(hashes);
    return s;
}

ScrollStitcher::AppendResult ScrollStitcher::append(const Image& frame)
{
    const int H = frameHeight_, C = columns_;
    if (totalHeight_ >= maxTotalHeight_)
        return AppendResult::full();
    if (frame.width() != frameWidth_ || frame.height() != H)
        return AppendResult::misaligned();

    // Exact evidence first: a scrolled view's rows come back bit for bit. A
    // row equal to the last frame's in its place has that row's signature.
    std::vector<std::uint64_t> hashes(static_cast<std::size_t>(H));
    auto next = signatureOf(frame, C, [&](int y, std::uint8_t* row) {
        const std::size_t i = std::size_t(y);
        hashes[i] = rowHash(frame.row(y), frameWidth_);
        if (hashes[i] != lastHashes_[i])
            return false;
        std::memcpy(row, lastSignature_.data() + i * std::size_t(C), std::size_t(C));
        return true;
    });
    if (!next)
        return AppendResult::misaligned();

    // A view that keeps changing while nothing is stitched is worth telling
    // the user about; a blinking cursor or a paused view is not.
    int changed = 0;
    for (std::size_t i = 0; i < hashes.size(); ++i)
        changed += hashes[i] != offeredHashes_[i];
    offeredHashes_ = hashes;
    const bool stillBeforeAnyStrip = changed == 0 && slices_.size() == 1;
    std::optional<std::vector<std::uint8_t>> stillSignature;
    if (stillBeforeAnyStrip)
        stillSignature = *next;
    AppendResult result = decide(frame, std::move(hashes), std::move(*next));
    if (result.kind == AppendKind::misaligned && stillBeforeAnyStrip) {
        slices_ = {frame};
        lastHashes_ = offeredHashes_; // this frame's
        lastSignature_ = std::move(*stillSignature);
        unconfirmed_.reset();
        result = AppendResult::restarted();
    }
    if ((result.kind != AppendKind::unchanged && result.kind != AppendKind::misaligned) || changed == 0)
        stalledFrames_ = 0;
    else if (changed >= minOverlapRows(H))
        ++stalledFrames_;
    return result;
}

ScrollStitcher::AppendResult ScrollStitcher::decide(const Image& frame, std::vector<std::uint64_t> hashes,
                                                    std::vector<std::uint8_t> sig)
{
    const int H = frameHeight_, C = columns_;
    if (hashes == lastHashes_) {
        unconfirmed_.reset();
        return AppendResult::unchanged();
    }
    const int maxShift = H - minOverlapRows(H);
    const int exact = exactShift(lastHashes_, hashes, maxShift);
    if (exact > 0)
        return accept(frame, exact, Evidence::exact, std::move(hashes), std::move(sig));
    // Nothing lines up with the frame of the last strip, but the frame before
    // it lines up exactly: the last strip was a view caught half drawn.
    if (unconfirmed_) {
        // A view drawn whole is at least as far down as the half-drawn one
        // claimed: the strip is never taken back for a frame that would leave
        // the result shorter.
        const int strip = totalHeight_ - sliceTops_[unconfirmed_->slices];
        const int before = exactShift(unconfirmed_->hashes, hashes, maxShift);
        if (before >= strip && before > 0) {
            const int heightBefore = totalHeight_;
            dropLastStrip();
            const AppendResult taken = accept(frame, before, Evidence::exact, std::move(hashes), std::move(sig));
            // What the caller sees is the result's growth: none when the view as
            // drawn is where the half-drawn one claimed to be.
            if (taken.kind != AppendKind::appended)
                return taken;
            return totalHeight_ > heightBefore ? AppendResult::appended(totalHeight_ - heightBefore)
                                               : AppendResult::unchanged();
        }
    }

    // Content redrawn slightly differently: the signatures decide, but only
    // at a shift under which every overlapping row agrees, and only when the
    // shifts that agree form one run (smooth content agrees a few rows either
    // side of its shift). Several runs mean lines alike but for a few digits,
    // agreeing at every whole-line shift: no guess is taken.
    const Matcher m{lastSignature_.data(), sig.data(), C, kMeanDifference * C};
    const double still = m.stillness(H);
    if (still >= kStill)
        return sameView(frame, std::move(hashes), std::move(sig));
    int bestShift = 0, lastAgreeing = 0;
    std::int64_t bestDistance = -1;
    bool oneRun = true;
    for (int s = 1; s <= maxShift && oneRun; ++s) {
        if (!m.allMatch(s, H, kCoarseStep))
            continue;
        const std::int64_t d = m.totalDistance(s, H);
        if (d < 0)
            continue;
        oneRun = lastAgreeing == 0 || lastAgreeing == s - 1;
        lastAgreeing = s;
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            bestShift = s;
        }
    }
    if (!oneRun || still + kMargin >= 1.0)
        bestShift = 0;
    if (bestShift > 0)
        return accept(frame, bestShift, Evidence::signatures, std::move(hashes), std::move(sig));
    return still >= kAccept ? sameView(frame, std::move(hashes), std::move(sig)) : AppendResult::misaligned();
}

ScrollStitcher::AppendResult ScrollStitcher::accept(const Image& frame, int shift, Evidence evidence,
                                                    std::vector<std::uint64_t> hashes,
                                                    std::vector<std::uint8_t> sig)
{
    const int H = frameHeight_;
    const int rows = std::min(maxTotalHeight_ - totalHeight_, shift);
    // A copy of its own, so that the frame (a whole capture) is freed.
    Image strip = Image::createUninitialized(frameWidth_, rows);
    if (strip.isNull())
        return AppendResult::misaligned();
    for (int y = 0; y < rows; ++y)
        std::memcpy(strip.mutableRow(y), frame.row(H - shift + y), std::size_t(frameWidth_) * 4);
    // Only a strip whose overlap was exact can be taken back whole: one lined
    // up by signatures has refreshed rows of the strips before it.
    if (evidence == Evidence::exact)
        unconfirmed_ = BeforeLastStrip{slices_.size(), lastHashes_, lastSignature_};
    else
        unconfirmed_.reset();
    refreshOverlap(frame, shift, hashes);
    slices_.push_back(std::move(strip));
    sliceTops_.push_back(totalHeight_);
    totalHeight_ += rows;
    lastHashes_ = std::move(hashes);
    lastSignature_ = std::move(sig);
    return totalHeight_ < maxTotalHeight_ ? AppendResult::appended(rows) : AppendResult::full();
}

// The view has not moved: this frame is the newer picture of the last rows.
ScrollStitcher::AppendResult ScrollStitcher::sameView(const Image& frame, std::vector<std::uint64_t> hashes,
                                                      std::vector<std::uint8_t> sig)
{
    refreshOverlap(frame, 0, hashes);
    unconfirmed_.reset();
    lastHashes_ = std::move(hashes);
    lastSignature_ = std::move(sig);
    return AppendResult::unchanged();
}

void ScrollStitcher::dropLastStrip()
{
    slices_.resize(unconfirmed_->slices);
    sliceTops_.resize(unconfirmed_->slices);
    totalHeight_ = sliceTops_.back() + slices_.back().height();
    lastHashes_ = std::move(unconfirmed_->hashes);
    lastSignature_ = std::move(unconfirmed_->signature);
    unconfirmed_.reset();
}

void ScrollStitcher::refreshOverlap(const Image& frame, int shift, const std::vector<std::uint64_t>& hashes)
{
    const int H = frameHeight_;
    for (int i = 0; i < H - shift; ++i) {
        const int y = totalHeight_ - H + shift + i;
        if (y >= H && hashes[std::size_t(i)] != lastHashes_[std::size_t(i + shift)])
            std::memcpy(stitchedRow(y), frame.row(i), std::size_t(frameWidth_) * 4);
    }
}

std::uint8_t* ScrollStitcher::stitchedRow(int y)
{
    const auto k = std::size_t(std::upper_bound(sliceTops_.begin(), sliceTops_.end(), y) - sliceTops_.begin()) - 1;
    return slices_[k].mutableRow(y - sliceTops_[k]);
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
    for (std::size_t k = 0; k < slices_.size(); ++k)
        for (int y = 0; y < slices_[k].height(); ++y)
            std::memcpy(canvas.mutableRow(sliceTops_[k] + y), slices_[k].row(y), std::size_t(frameWidth_) * 4);
    return canvas;
}

} // namespace quorvel
