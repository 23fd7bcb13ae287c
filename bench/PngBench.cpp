// PNG encoding of a screenshot-like 3840×2160 frame: the whole cost of a full-screen capture.
// Its CPU column is the whole process's, the pool's threads included.
#include "DesktopPicture.h"
#include "codec/Png.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <map>
#include <utility>

using namespace quorvel;

namespace {
Image page(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(0xf4, 0xf4, 0xf4));
    QPainter p(&img);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(15);
    p.setFont(font);
    unsigned seed = 1;
    for (int y = 60; y < h; y += 20)
        for (int x = 40; x < w - 400; x += 1300) {
            seed = seed * 1103515245u + 12345u;
            p.drawText(x, y, QStringLiteral("The quick brown fox jumps over the lazy dog %1 lorem ipsum dolor sit amet")
                                 .arg(seed % 100003)
                                 .left(int(20 + seed % 60)));
        }
    p.fillRect(w * 3 / 4, h / 2, w / 6, h / 4, QColor(0xe8, 0xa3, 0x3d));
    p.end();
    return Image::fromQImage(img);
}

void encode(benchmark::State& state, const Image& img)
{
    std::size_t bytes = 0;
    for (auto _ : state) {
        // As a capture does: into the last encoding's memory once it is let go.
        auto png = Png::encodeShared(img, 1.0);
        bytes = std::size_t(png->size());
        benchmark::DoNotOptimize(png);
    }
    state.counters["bytes"] = double(bytes);
}

void BM_EncodeScreenshot(benchmark::State& state)
{
    encode(state, page(int(state.range(0)), int(state.range(1))));
}
BENCHMARK(BM_EncodeScreenshot)->Args({3840, 2160})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_EncodePhotoDesktop(benchmark::State& state)
{
    // Painted once per size: a repetition would otherwise paint it again, which takes longer than the runs.
    static std::map<std::pair<int, int>, Image> painted;
    const std::pair size{int(state.range(0)), int(state.range(1))};
    auto at = painted.find(size);
    if (at == painted.end())
        at = painted.emplace(size, Image::fromQImage(bench::photoDesktop(size.first, size.second))).first;
    encode(state, at->second);
}
BENCHMARK(BM_EncodePhotoDesktop)->Args({3840, 2160})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
