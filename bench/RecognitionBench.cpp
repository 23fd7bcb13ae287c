// Text recognition of a full-screen capture of text, as the history's
// background reader does it after each delivery: Tesseract and the code reader.
#include "DesktopPicture.h"
#include "history/HistorySearch.h"
#include "reader/CaptureReader.h"

#include <QFont>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace quorvel;

namespace {
// A page of prose in a window, at the display's scale (1× for 1080p, 2× for 4K).
QImage textScreen(int w, int h, int scale)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(0xf4, 0xf4, 0xf4));
    QPainter p(&img);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(15 * scale);
    p.setFont(font);
    p.setPen(QColor(0x20, 0x20, 0x20));
    unsigned seed = 1;
    for (int y = 60 * scale; y < h - 20 * scale; y += 22 * scale)
        for (int x = 40 * scale; x < w - 700 * scale; x += 940 * scale) {
            seed = seed * 1103515245u + 12345u;
            p.drawText(x, y, QStringLiteral("Invoice %1 was sent to the customer on Tuesday; the payment is due within thirty days")
                                 .arg(seed % 100003)
                                 .left(int(40 + seed % 50)));
        }
    return img;
}

void recognizeEachTurn(benchmark::State& state, const QImage& screen)
{
    std::size_t words = 0;
    for (auto _ : state) {
        const CaptureInsight insight = CaptureReader::analyse(screen, {QStringLiteral("eng")});
        words = insight.document().words.size();
        benchmark::DoNotOptimize(words);
    }
    state.counters["words"] = double(words);
}

void BM_RecognizeTextScreen(benchmark::State& state)
{
    recognizeEachTurn(state, textScreen(int(state.range(0)), int(state.range(1)), int(state.range(2))));
}
BENCHMARK(BM_RecognizeTextScreen)
    ->Args({1920, 1080, 1})
    ->Args({3840, 2160, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

// What reading costs on the desktop every other benchmark captures: a
// photograph-like wallpaper under a few windows of text.
void BM_RecognizePhotoDesktop(benchmark::State& state)
{
    recognizeEachTurn(state, bench::photoDesktop(int(state.range(0)), int(state.range(1))));
}
BENCHMARK(BM_RecognizePhotoDesktop)->Args({3840, 2160})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// A query typed into Recent Captures over a full history of text-heavy
// captures (60 of about 400 words each), with the words shown under the tiles.
void BM_SearchFullHistory(benchmark::State& state)
{
    HistorySearch search;
    QStringList paths;
    unsigned seed = 7;
    for (int i = 0; i < 60; ++i) {
        QStringList words;
        for (int w = 0; w < 400; ++w) {
            seed = seed * 1103515245u + 12345u;
            words << QStringLiteral("Wörter%1").arg(seed % 5000);
        }
        paths << QStringLiteral("/h/%1.png").arg(i);
        search.setText(paths.back(), words.join(QLatin1Char(' ')));
    }
    for (auto _ : state) {
        const QStringList query = HistorySearch::queryWords(QStringLiteral("worter12 WÖRTER4"));
        int shown = 0;
        for (const QString& path : paths)
            if (search.matches(path, query))
                shown += int(search.matchingWords(path, query).size());
        benchmark::DoNotOptimize(shown);
    }
}
BENCHMARK(BM_SearchFullHistory)->Unit(benchmark::kMillisecond);
} // namespace
