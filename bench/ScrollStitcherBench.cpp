// One append per session tick, row hashes and signature included: a real
// scroll between two frames, a frame that did not move, and a scroll whose
// frame was drawn a little differently (no exact alignment: the signatures decide).
#include "scroll/ScrollStitcher.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>

#include <unistd.h>

using namespace quorvel;

namespace {
// A page of text-like lines (ink noise, blank gaps), tall enough for a scroll.
const Image& page(int w)
{
    static std::map<int, Image> pages;
    auto it = pages.find(w);
    if (it != pages.end())
        return it->second;
    const int h = 2600;
    Image img = Image::create(w, h);
    std::mt19937 rng(9);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t v = y % 18 < 14 && (x / 9) % 7 != 0 ? std::uint8_t(rng() % 256) : 255;
            const std::uint32_t px = 0xFF000000u | (std::uint32_t(v) << 16) | (std::uint32_t(v) << 8) | v;
            std::memcpy(img.mutableRow(y) + x * 4, &px, 4);
        }
    return pages.emplace(w, img).first->second;
}

// The rows of `src` from `top`, every pixel's blue nudged by one level where it can be.
Image redrawn(const Image& src, int top, int h)
{
    Image out = Image::createUninitialized(src.width(), h);
    for (int y = 0; y < h; ++y) {
        std::memcpy(out.mutableRow(y), src.row(top + y), std::size_t(src.width()) * 4);
        for (int x = (y % 2); x < src.width(); x += 2) {
            std::uint8_t& b = out.mutableRow(y)[x * 4];
            b = b ? std::uint8_t(b - 1) : 1;
        }
    }
    return out;
}

void appendFrame(benchmark::State& state, int scroll, bool exact = true)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    const Image& src = page(w);
    const Image first = src.subImage({0, 0, w, h});
    const Image next = exact ? src.subImage({0, scroll, w, h}) : redrawn(src, scroll, h);
    ScrollStitcher::AppendResult result;
    for (auto _ : state) {
        state.PauseTiming();
        auto stitcher = ScrollStitcher::create(first, 24000);
        state.ResumeTiming();
        result = stitcher->append(next);
        benchmark::DoNotOptimize(result);
    }
    if (result.kind != (scroll ? ScrollStitcher::AppendKind::appended : ScrollStitcher::AppendKind::unchanged))
        state.SkipWithError("unexpected append result");
}

void BM_AppendScrolled(benchmark::State& state) { appendFrame(state, 173); }
void BM_AppendUnchanged(benchmark::State& state) { appendFrame(state, 0); }
void BM_AppendRedrawn(benchmark::State& state) { appendFrame(state, 173, false); }

BENCHMARK(BM_AppendScrolled)->Args({1440, 2000})->Args({2880, 1800})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendUnchanged)->Args({1440, 2000})->Args({2880, 1800})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendRedrawn)->Args({1440, 2000})->Unit(benchmark::kMillisecond);
} // namespace

namespace {
void BM_Signature(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    const Image frame = page(w).subImage({0, 0, w, h});
    for (auto _ : state)
        benchmark::DoNotOptimize(ScrollStitcher::signature(frame, 64));
}
BENCHMARK(BM_Signature)->Args({1440, 2000})->Args({1440, 200})->Unit(benchmark::kMillisecond);
} // namespace

// The memory of one whole session at the height limit: a full-width 4K
// selection scrolled a third of a view per tick until the stitcher is full,
// then composed. Frames come and go as the session's would (one taken, one
// kept as the last); what stays is the result. Counters: the result and the
// resident growth at its peak, in MB, and that peak over the goal of twice
// the result (the strips, then the composed copy) plus two frames.
namespace {
std::size_t residentBytes()
{
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    unsigned long size = 0, resident = 0;
    const int read = std::fscanf(f, "%lu %lu", &size, &resident);
    std::fclose(f);
    return read == 2 ? std::size_t(resident) * std::size_t(sysconf(_SC_PAGESIZE)) : 0;
}

// Rows of an endless page, each different from every other: row r of the
// page is the same pixels in whichever frame shows it.
Image pageFrame(int w, int h, int top)
{
    Image frame = Image::createUninitialized(w, h);
    for (int y = 0; y < h; ++y) {
        auto* px = reinterpret_cast<std::uint32_t*>(frame.mutableRow(y));
        std::uint64_t z = std::uint64_t(top + y) * 0x9E3779B97F4A7C15ull;
        for (int x = 0; x < w; ++x) {
            if (x % 16 == 0) {
                z ^= z >> 31;
                z *= 0xBF58476D1CE4E5B9ull;
                z ^= z >> 29;
            }
            px[x] = 0xFF000000u | (std::uint32_t(z >> (x % 16)) & 0xFFFFFFu);
        }
    }
    return frame;
}

void BM_SessionMemoryAtTheLimit(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1)), step = h / 3, limit = 24000;
    double resultMB = 0, peakMB = 0;
    for (auto _ : state) {
        Image::releaseRecycledBuffers();
        const std::size_t before = residentBytes();
        std::size_t peak = 0;
        const auto note = [&] { peak = std::max(peak, residentBytes() - std::min(before, residentBytes())); };
        auto stitcher = ScrollStitcher::create(pageFrame(w, h, 0), limit);
        for (int top = step; stitcher->totalHeight() < limit; top += step) {
            const auto result = stitcher->append(pageFrame(w, h, top));
            note();
            if (result.kind == ScrollStitcher::AppendKind::full)
                break;
            if (result.kind != ScrollStitcher::AppendKind::appended) {
                state.SkipWithError("a scrolled frame was not appended");
                return;
            }
        }
        const std::optional<Image> composed = stitcher->compose();
        note();
        if (!composed) {
            state.SkipWithError("nothing composed");
            return;
        }
        resultMB = double(composed->width()) * composed->height() * 4 / 1e6;
        peakMB = double(peak) / 1e6;
    }
    const double frameMB = double(w) * h * 4 / 1e6;
    state.counters["result_MB"] = resultMB;
    state.counters["peak_MB"] = peakMB;
    state.counters["peak_over_goal"] = peakMB / (2 * resultMB + 2 * frameMB);
}
BENCHMARK(BM_SessionMemoryAtTheLimit)->Args({3840, 1800})->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
