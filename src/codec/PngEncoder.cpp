#include "PngEncoder.h"

#include "core/AnonymousMapping.h"
#include "core/Parallel.h"

#include <zlib.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#if QUORVEL_HAVE_ISAL
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace quorvel {

namespace {

#if QUORVEL_HAVE_ISAL
constexpr int kIsalLevel = 1;
constexpr std::size_t kIsalLevelBuffer = ISAL_DEF_LVL1_DEFAULT;
#else
constexpr int kDeflateLevel = 3; // screen content: level 3 with SUB is within a few % of level 9
#endif
constexpr int kRowsPerStripMin = 64; // below that, the per-strip overhead outweighs the parallelism
constexpr int kOverlapFromThreads = 8; // threads from which a growing frame is deflated as it comes
constexpr int kStripsPerThread = 3;
// Even on two cores a 4K frame goes in this many strips: a thread that the
// machine's other work holds up then leaves only a small strip behind.
constexpr int kStripsAtLeast = 32;
constexpr std::size_t kWindow = 32 * 1024;

// PNG's CRC is zlib's (the reflected IEEE polynomial, as gzip's); ISA-L's
// folding one gives the same value several times faster.
// Both go on from an earlier value, as a CRC over pieces in a row must.
std::uint32_t crcOf(const std::uint8_t* data, std::size_t len, std::uint32_t before = 0)
{
#if QUORVEL_HAVE_ISAL
    return crc32_gzip_refl(before, data, len);
#else
    return std::uint32_t(crc32(before, data, uInt(len)));
#endif
}

void putBE32(QByteArray& out, std::uint32_t v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(b, 4);
}

void writeBE32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = std::uint8_t(v >> 24), p[1] = std::uint8_t(v >> 16), p[2] = std::uint8_t(v >> 8), p[3] = std::uint8_t(v);
}

void putChunk(QByteArray& out, const char type[4], const char* data, std::size_t len)
{
    putBE32(out, std::uint32_t(len));
    const qsizetype start = out.size();
    out.append(type, 4);
    if (len)
        out.append(data, qsizetype(len));
    putBE32(out, crcOf(reinterpret_cast<const std::uint8_t*>(out.constData() + start), len + 4));
}

#if defined(__x86_64__)
// An opaque row's SUB filter, four pixels at a time: each pixel minus its left
// neighbour byte by byte, then BGRX reordered and packed to RGB. A byte at a
// time, this took an eighth of a 4K capture's CPU. Starts at pixel `x` ≥ 1
// and returns where it stopped: each store runs four bytes past its pixels,
// so it stops while those are still in the row.
__attribute__((target("ssse3"))) int filterOpaqueSsse3(const std::uint8_t* src, int width, std::uint8_t* out, int x)
{
    const __m128i toRgb = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    for (; x + 6 <= width; x += 4) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + std::ptrdiff_t(x) * 4));
        const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + std::ptrdiff_t(x) * 4 - 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + std::ptrdiff_t(x) * 3),
                         _mm_shuffle_epi8(_mm_sub_epi8(here, left), toRgb));
    }
    return x;
}

bool hasSsse3()
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

// One filtered row: the SUB filter byte, then RGB(A) with each byte minus its left neighbour.
void filterRow(const std::uint8_t* src, int width, bool alpha, std::uint8_t* out)
{
    *out++ = 1;
    if (!alpha) {
        // The common case, an opaque capture.
        int x = 0;
        if (width > 0) {
            out[0] = src[2], out[1] = src[1], out[2] = src[0];
            x = 1;
        }
#if defined(__x86_64__)
        if (hasSsse3())
            x = filterOpaqueSsse3(src, width, out, x);
#endif
        for (; x < width; ++x) {
            const std::uint8_t* p = src + std::ptrdiff_t(x) * 4;
            out[x * 3 + 0] = std::uint8_t(p[2] - p[-2]);
            out[x * 3 + 1] = std::uint8_t(p[1] - p[-3]);
            out[x * 3 + 2] = std::uint8_t(p[0] - p[-4]);
        }
        return;
    }
    const int bpp = alpha ? 4 : 3;
    std::uint8_t prev[4] = {0, 0, 0, 0};
    for (int x = 0; x < width; ++x) {
        const std::uint8_t b = src[x * 4 + 0], g = src[x * 4 + 1], r = src[x * 4 + 2], a = src[x * 4 + 3];
        std::uint8_t px[4];
        if (!alpha || a == 255) {
            px[0] = r, px[1] = g, px[2] = b, px[3] = a;
        } else if (a == 0) {
            px[0] = px[1] = px[2] = px[3] = 0;
        } else {
            px[0] = std::uint8_t(std::min(255, (r * 255 + a / 2) / a));
            px[1] = std::uint8_t(std::min(255, (g * 255 + a / 2) / a));
            px[2] = std::uint8_t(std::min(255, (b * 255 + a / 2) / a));
            px[3] = a;
        }
        for (int c = 0; c < bpp; ++c) {
            out[c] = std::uint8_t(px[c] - prev[c]);
            prev[c] = px[c];
        }
        out += bpp;
    }
}

constexpr AnonymousMapping::Options kScratchMapping{.reserve = false};

struct Strip {
    std::size_t outSize = 0;
    uLong adler = 1;
    std::size_t length = 0;
    std::uint32_t crc = 0; // of its IDAT chunk, but for the last one's checksum
    bool ok = false;
};

// The zlib header, which opens the first IDAT chunk: deflate, 32 KiB window,
// the "fast" level hint.
constexpr std::uint8_t kZlibHeader[2] = {0x78, 0x5E};

// Which strips are done, so that they go to a sink in their order: the thread
// that finishes the next one hands on it and every later one already done.
struct StripOrder {
    std::mutex mutex;
    std::vector<char> done;
    int next = 0;
    bool handing = false; // one thread at a time
};

// One worker's memory, reused for each strip it takes.
struct WorkerScratch {
    // Untouched pages take no memory, so a generous size costs nothing.
    AnonymousMapping filtered{kScratchMapping};
    AnonymousMapping level{kScratchMapping}; // the deflater's own tables
};

// Kept between encodings: touching fresh pages costs more than the compression itself.
struct Scratch {
    std::vector<WorkerScratch> workers;
    AnonymousMapping out{kScratchMapping}; // every strip's compressed bytes, each in its own slot
};

struct ScratchArena {
    std::mutex mutex;
    Scratch scratch;
    // The last encoding's output once nothing holds it any more: its pages
    // are already the process's, where a fresh 4K file's would be faulted in
    // and zeroed, thousands of them per capture.
    std::mutex spareMutex;
    QByteArray spare;
    bool keepSpare = false; // off once idle, so a capture let go later is freed
};

ScratchArena& arena()
{
    static ScratchArena* a = new ScratchArena; // lives as long as the process
    return *a;
}

// Room for one strip's compressed bytes: incompressible input grows by a few
// bytes per block (zlib's stored blocks, ISA-L's), plus the flush.
std::size_t outCapacity(std::size_t len)
{
    return len + len / 64 + 1024;
}

#if QUORVEL_HAVE_ISAL
// ISA-L's deflate is several times faster than zlib's at a similar size on
// screen content, and like zlib it takes a dictionary and ends a strip with a
// sync flush, so the strips still join into one stream.
void deflateStrip(const std::uint8_t* all, std::size_t begin, std::size_t end, bool last, std::uint8_t* out,
                  WorkerScratch& scratch, Strip& strip)
{
    std::uint8_t* level = scratch.level.atLeast(kIsalLevelBuffer);
    if (!level)
        return;
    isal_zstream zs;
    isal_deflate_init(&zs);
    zs.level = kIsalLevel;
    zs.level_buf = level;
    zs.level_buf_size = std::uint32_t(kIsalLevelBuffer);
    zs.gzip_flag = IGZIP_DEFLATE;
    if (begin > 0) {
        const std::size_t dict = std::min(begin, kWindow);
        if (isal_deflate_set_dict(&zs, const_cast<std::uint8_t*>(all + begin - dict), std::uint32_t(dict)) != COMP_OK)
            return;
    }
    const std::size_t len = end - begin;
    const std::size_t capacity = outCapacity(len);
    zs.next_in = const_cast<std::uint8_t*>(all + begin);
    zs.avail_in = std::uint32_t(len);
    zs.next_out = out;
    zs.avail_out = std::uint32_t(capacity);
    zs.end_of_stream = last ? 1 : 0;
    zs.flush = last ? NO_FLUSH : SYNC_FLUSH;
    const int rc = isal_deflate(&zs);
    const bool done = rc == COMP_OK && zs.avail_in == 0 &&
                      (last ? zs.internal_state.state == ZSTATE_END : zs.internal_state.state == ZSTATE_NEW_HDR);
    strip.outSize = capacity - zs.avail_out;
    strip.adler = isal_adler32(1, all + begin, len); // vectorised; zlib's took a tenth of the encoding's time
    strip.length = len;
    strip.ok = done;
}
#else
void deflateStrip(const std::uint8_t* all, std::size_t begin, std::size_t end, bool last, std::uint8_t* out,
                  WorkerScratch&, Strip& strip)
{
    z_stream zs{};
    if (deflateInit2(&zs, kDeflateLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return;
    if (begin > 0) {
        // Without its dictionary a strip would still inflate, but to other
        // bytes: the strip fails, and with it the encoding.
        const std::size_t dict = std::min(begin, kWindow);
        if (deflateSetDictionary(&zs, all + begin - dict, uInt(dict)) != Z_OK) {
            deflateEnd(&zs);
            return;
        }
    }
    const std::size_t len = end - begin;
    const std::size_t capacity = outCapacity(len);
    zs.next_in = const_cast<Bytef*>(all + begin);
    zs.avail_in = uInt(len);
    zs.next_out = out;
    zs.avail_out = uInt(capacity);
    const int rc = deflate(&zs, last ? Z_FINISH : Z_SYNC_FLUSH);
    const bool done = last ? rc == Z_STREAM_END : (rc == Z_OK && zs.avail_in == 0 && zs.avail_out > 0);
    strip.outSize = capacity - zs.avail_out;
    // Its result says nothing here: it is Z_DATA_ERROR for every stream left
    // after a sync flush, as all strips but the last are.
    deflateEnd(&zs);
    strip.adler = adler32(1, all + begin, uInt(len));
    strip.length = len;
    strip.ok = done;
}
#endif

} // namespace

void PngEncoder::releaseScratch()
{
    QByteArray spare;
    {
        std::lock_guard lock(arena().mutex);
        arena().scratch = Scratch();
    }
    std::lock_guard lock(arena().spareMutex);
    std::swap(spare, arena().spare);
    arena().keepSpare = false;
}

std::optional<QByteArray> PngEncoder::encode(const Image& image, double scale)
{
    return encodeInto(image, scale, QByteArray(), {});
}

std::shared_ptr<const QByteArray> PngEncoder::encodeShared(const Image& image, double scale, const Sink& sink)
{
    QByteArray buffer;
    {
        std::lock_guard lock(arena().spareMutex);
        std::swap(buffer, arena().spare);
        arena().keepSpare = true;
    }
    auto png = encodeInto(image, scale, std::move(buffer), sink);
    if (!png)
        return nullptr;
    return std::shared_ptr<const QByteArray>(new QByteArray(std::move(*png)), [](const QByteArray* done) {
        // Bytes still shared with a copy (on the clipboard, say) stay theirs.
        std::unique_ptr<QByteArray> owned(const_cast<QByteArray*>(done));
        if (!owned->isDetached())
            return;
        std::lock_guard lock(arena().spareMutex);
        if (arena().keepSpare && owned->capacity() > arena().spare.capacity())
            std::swap(*owned, arena().spare);
    });
}

std::optional<QByteArray> PngEncoder::encodeInto(const Image& image, double scale, QByteArray png, const Sink& sink)
{
    if (image.isNull() || !(scale > 0) || !std::isfinite(scale))
        return std::nullopt;
    const int w = image.width(), h = image.height();
    // Several strips per thread, handed out as threads free up: one strip per
    // core would leave the pace to the slowest one.
    const int threads = workerCount();
    const int strips = std::clamp(h / kRowsPerStripMin, 1, std::max(threads * kStripsPerThread, kStripsAtLeast));
    auto stripRows = [&](int i) { return std::pair{h * i / strips, h * (i + 1) / strips}; };

    std::vector<char> stripOpaque(std::size_t(strips), 1);
    parallelFor(strips, [&](int i) {
        auto [y0, y1] = stripRows(i);
        stripOpaque[std::size_t(i)] = image.subImage({0, y0, w, y1 - y0}).isOpaque();
    });
    const bool alpha = std::find(stripOpaque.begin(), stripOpaque.end(), 0) != stripOpaque.end();
    const std::size_t rowBytes = 1 + std::size_t(w) * (alpha ? 4 : 3);

    // Each strip filters its own rows, plus the rows before it that fill the
    // deflate window, so strips share nothing but the image.
    const int windowRows = int((kWindow + rowBytes - 1) / rowBytes);
    // Encodings running at the same time each get their own memory.
    std::unique_lock arenaLock(arena().mutex, std::try_to_lock);
    Scratch ownScratch;
    Scratch& scratch = arenaLock.owns_lock() ? arena().scratch : ownScratch;
    int workers = std::min(threads, strips);
    // Deflating a frame while it is grabbed pays where two cores are left
    // for the grab and the server; with fewer the whole frame is waited for,
    // and then every core deflates.
    if (image.growing() && threads >= kOverlapFromThreads)
        workers = std::min(workers, threads - 2);
    else if (image.growing())
        image.waitForRows(h);
    if (scratch.workers.size() < std::size_t(workers))
        scratch.workers.resize(std::size_t(workers));
    // Every worker's memory is mapped here, before the workers start: a
    // mapping made while other threads fault in their pages makes them all
    // wait on the address space's lock.
    std::size_t filteredBytes = 0;
    for (int i = 0; i < strips; ++i) {
        auto [y0, y1] = stripRows(i);
        filteredBytes = std::max(filteredBytes, rowBytes * std::size_t(y1 - std::max(0, y0 - windowRows)));
    }
    for (int i = 0; i < workers; ++i) {
        WorkerScratch& worker = scratch.workers[std::size_t(i)];
        if (!worker.filtered.atLeast(filteredBytes))
            return std::nullopt;
#if QUORVEL_HAVE_ISAL
        if (!worker.level.atLeast(kIsalLevelBuffer))
            return std::nullopt;
#endif
    }
    std::vector<std::size_t> slot(std::size_t(strips) + 1, 0);
    for (int i = 0; i < strips; ++i) {
        auto [y0, y1] = stripRows(i);
        slot[std::size_t(i) + 1] = slot[std::size_t(i)] + outCapacity(rowBytes * std::size_t(y1 - y0));
    }
    std::uint8_t* out = scratch.out.atLeast(slot.back());
    if (!out)
        return std::nullopt;

    QByteArray head;
    head.reserve(8 + (12 + 13) + (12 + 9));
    head.append(Png::kSignature, Png::kSignatureBytes);
    char ihdr[13];
    const std::uint32_t be[2] = {std::uint32_t(w), std::uint32_t(h)};
    for (int k = 0; k < 2; ++k)
        for (int b = 0; b < 4; ++b)
            ihdr[k * 4 + b] = char(be[k] >> (24 - 8 * b));
    ihdr[8] = 8;
    ihdr[9] = alpha ? 6 : 2;
    ihdr[10] = ihdr[11] = ihdr[12] = 0;
    putChunk(head, "IHDR", ihdr, 13);
    char phys[9];
    const std::uint32_t ppm = Png::pixelsPerMetre(scale);
    for (int k = 0; k < 2; ++k)
        for (int b = 0; b < 4; ++b)
            phys[k * 4 + b] = char(ppm >> (24 - 8 * b));
    phys[8] = 1; // unit: metre
    putChunk(head, "pHYs", phys, 9);

    std::vector<Strip> parts(static_cast<std::size_t>(strips));
    auto payloadOf = [&](int i) {
        return parts[std::size_t(i)].outSize + (i == 0 ? 2 : 0) + (i == strips - 1 ? 4 : 0);
    };
    // Every strip's checksum, known once all are done, as the last one is
    // when its turn comes.
    auto streamAdler = [&] {
        uLong sum = 1;
        for (const Strip& part : parts)
            sum = adler32_combine(sum, part.adler, z_off_t(part.length));
        return sum;
    };
    auto handOn = [&](int i) {
        const Strip& part = parts[std::size_t(i)];
        std::uint8_t opening[8 + 2];
        writeBE32(opening, std::uint32_t(payloadOf(i)));
        std::memcpy(opening + 4, "IDAT", 4);
        std::memcpy(opening + 8, kZlibHeader, 2);
        sink(opening, i == 0 ? 10 : 8);
        sink(out + slot[std::size_t(i)], part.outSize);
        std::uint8_t closing[8];
        std::size_t n = 0;
        std::uint32_t crc = part.crc;
        if (i == strips - 1) {
            writeBE32(closing, std::uint32_t(streamAdler()));
            crc = crcOf(closing, 4, crc);
            n = 4;
        }
        writeBE32(closing + n, crc);
        sink(closing, n + 4);
    };
    StripOrder order;
    order.done.assign(std::size_t(strips), 0);
    // The sink gets nothing of a frame still being grabbed: its file is
    // made once the frame is whole, so a session that ends during the grab
    // has nothing begun. The strips done by then are handed on together.
    bool headSent = false;
    auto handPending = [&] {
        for (;;) {
            int k;
            {
                std::lock_guard lock(order.mutex);
                if (order.next == strips || !order.done[std::size_t(order.next)]) {
                    order.handing = false;
                    return;
                }
                k = order.next++;
            }
            if (!headSent)
                sink(reinterpret_cast<const std::uint8_t*>(head.constData()), std::size_t(head.size()));
            headSent = true;
            handOn(k);
        }
    };
    auto finished = [&](int i) {
        {
            std::lock_guard lock(order.mutex);
            order.done[std::size_t(i)] = 1;
            if (order.handing || !image.whole())
                return; // the thread handing strips on takes this one too
            order.handing = true;
        }
        handPending();
    };
    std::atomic<int> next{0};
    parallelFor(workers, [&](int worker) {
        WorkerScratch& mine = scratch.workers[std::size_t(worker)];
        for (int i = next++; i < strips; i = next++) {
            auto [y0, y1] = stripRows(i);
            const int from = std::max(0, y0 - windowRows);
            const std::size_t bytes = rowBytes * std::size_t(y1 - from);
            std::uint8_t* filtered = mine.filtered.atLeast(bytes);
            // A frame still being grabbed is deflated as far as it has arrived.
            if (!filtered || !image.waitForRows(y1))
                return; // this strip stays not ok, and the encoding fails
            for (int y = from; y < y1; ++y)
                filterRow(image.row(y), w, alpha, filtered + rowBytes * std::size_t(y - from));
            Strip& part = parts[std::size_t(i)];
            std::uint8_t* compressed = out + slot[std::size_t(i)];
            deflateStrip(filtered, rowBytes * std::size_t(y0 - from), bytes, i == strips - 1, compressed, mine, part);
            // Summed here, while its bytes are still in this core's cache.
            part.crc = crcOf(reinterpret_cast<const std::uint8_t*>("IDAT"), 4);
            if (i == 0)
                part.crc = crcOf(kZlibHeader, 2, part.crc);
            part.crc = crcOf(compressed, part.outSize, part.crc);
            if (sink)
                finished(i);
        }
    });

    for (const Strip& part : parts)
        if (!part.ok)
            return std::nullopt;
    if (sink) {
        // Strips finished before the frame's last word came, or before the head went.
        order.handing = true;
        handPending();
    }
    const uLong adler = streamAdler();

    // Each strip becomes one IDAT chunk: the zlib header opens the first, the
    // checksum closes the last. The chunks are copied on all threads, into a
    // buffer whose pages are fresh each time.
    std::vector<std::size_t> at(std::size_t(strips) + 1, 0);
    at[0] = std::size_t(head.size());
    for (int i = 0; i < strips; ++i)
        at[std::size_t(i) + 1] = at[std::size_t(i)] + 12 + payloadOf(i);
    const std::size_t total = at.back() + 12;
    if (total > std::size_t(std::numeric_limits<qsizetype>::max()))
        return std::nullopt;
    png.resize(0); // keeps its memory
    try {
        png.reserve(qsizetype(total));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    png.append(head);
    png.resize(qsizetype(total));
    auto* base = reinterpret_cast<std::uint8_t*>(png.data());
    next = 0;
    parallelFor(workers, [&](int) {
        for (int i = next++; i < strips; i = next++) {
            std::uint8_t* chunk = base + at[std::size_t(i)];
            const std::size_t payload = at[std::size_t(i) + 1] - at[std::size_t(i)] - 12;
            writeBE32(chunk, std::uint32_t(payload));
            std::memcpy(chunk + 4, "IDAT", 4);
            std::uint8_t* data = chunk + 8;
            if (i == 0) {
                std::memcpy(data, kZlibHeader, 2);
                data += 2;
            }
            const Strip& part = parts[std::size_t(i)];
            std::memcpy(data, out + slot[std::size_t(i)], part.outSize);
            std::uint32_t crc = part.crc;
            if (i == strips - 1) {
                writeBE32(data + part.outSize, std::uint32_t(adler));
                crc = crcOf(data + part.outSize, 4, crc);
            }
            writeBE32(chunk + 8 + payload, crc);
        }
    });
    base = reinterpret_cast<std::uint8_t*>(png.data()) + at.back();
    writeBE32(base, 0);
    std::memcpy(base + 4, "IEND", 4);
    writeBE32(base + 8, crcOf(base + 4, 4));
    if (sink)
        sink(base, 12);
    return png;
}

} // namespace quorvel
