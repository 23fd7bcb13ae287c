// The "Recent Captures" window over 60 captures of 3840×2160: time from the
// command to tiles on screen, to every thumbnail set and drawn, the CPU the
// whole process spent on it (every thread, until the loader is idle), and the
// longest the main thread was kept busy meanwhile. Opened cold (a new window
// and loader, nothing held in memory) over entries from before the kept
// thumbnails (decoded, then given one), over entries with them, and again
// with the window's own cache; beside it, what decoding the same files costs
// in full and at tile size, and what making a thumbnail costs a capture.
#include "codec/Png.h"
#include "codec/PngThumbnailDecoder.h"
#include "core/Parallel.h"
#include "history/CaptureHistoryStore.h"
#include "history/HistoryGridView.h"
#include "history/HistoryItemView.h"
#include "history/HistoryThumbnail.h"
#include "history/HistoryWindowController.h"
#include "history/ThumbnailLoader.h"
#include "support/FakePlatform.h"

#include <QApplication>
#include <QLabel>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <set>

using namespace quorvel;

namespace {
constexpr int kCaptures = 60;

// Screenshot-like: a light page of text lines and a few coloured panels, different for each capture.
Image page(int seed)
{
    QImage img(3840, 2160, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(0xf4, 0xf4, 0xf4));
    QPainter p(&img);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(15);
    p.setFont(font);
    unsigned s = unsigned(seed) * 7919u + 1;
    for (int y = 60; y < 2160; y += 20)
        for (int x = 40; x < 3440; x += 1300) {
            s = s * 1103515245u + 12345u;
            p.drawText(x, y, QStringLiteral("Capture %1: the quick brown fox jumps over the lazy dog %2")
                                 .arg(seed)
                                 .arg(s % 100003)
                                 .left(int(20 + s % 50)));
        }
    p.fillRect(2880, 1080, 640, 540, QColor::fromHsv((seed * 37) % 360, 160, 220));
    p.fillRect(200 + seed * 40, 300, 500, 300, QColor(0x33, 0x66, 0x99));
    p.end();
    return Image::fromQImage(img);
}

double ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// CPU time of every thread of the process, in milliseconds.
double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

template <typename F>
double timed(F&& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return ms(t);
}

// Watches tiles being painted.
class PaintWatch : public QObject {
public:
    std::function<void(HistoryItemView*)> painted;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            if (auto* tile = qobject_cast<HistoryItemView*>(o))
                QTimer::singleShot(0, [this, tile] { painted(tile); }); // after the paint itself
        return false;
    }
};

struct WindowTimes {
    double showCall = 0, tilesOnScreen = 0, allSet = 0, visibleDrawn = 0, longestBlock = 0, cpu = 0;
};

WindowTimes openWindow(HistoryWindowController*& controller, CaptureHistoryStore& store, test::FakePlatform& fake)
{
    WindowTimes times;
    QElapsedTimer clock;
    // The main thread's heartbeat: the longest gap between beats is the longest block.
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    beat.setInterval(1);
    double lastBeat = 0;
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const double now = ms(clock);
        times.longestBlock = std::max(times.longestBlock, now - lastBeat);
        lastBeat = now;
    });
    PaintWatch watch;
    std::set<HistoryItemView*> drawnWithThumb;
    int set = 0;
    bool done = false;
    auto visibleTiles = [&] {
        int n = 0;
        for (HistoryItemView* t : controller->grid()->tiles())
            if (!t->visibleRegion().isEmpty())
                ++n;
        return n;
    };
    watch.painted = [&](HistoryItemView* tile) {
        if (times.tilesOnScreen == 0)
            times.tilesOnScreen = ms(clock);
        if (!tile->thumbnail().isNull())
            drawnWithThumb.insert(tile);
        if (times.visibleDrawn == 0 && int(drawnWithThumb.size()) >= visibleTiles())
            times.visibleDrawn = ms(clock);
        done = times.visibleDrawn > 0 && set == kCaptures;
    };
    qApp->installEventFilter(&watch);
    beat.start();
    const double cpuBefore = processCpuMs();
    clock.start();
    QMetaObject::Connection counting;
    times.showCall = timed([&] {
        if (!controller)
            controller = new HistoryWindowController(store, fake.platform, {});
        counting = QObject::connect(controller, &HistoryWindowController::thumbnailSet, [&] {
            if (++set == kCaptures)
                times.allSet = ms(clock);
            done = times.visibleDrawn > 0 && set == kCaptures;
        });
        controller->showWindow();
    });
    QElapsedTimer limit;
    limit.start();
    while (!done && limit.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    beat.stop();
    // Thumbnails written after their answers are part of the cost.
    controller->thumbnails().waitForIdle();
    times.cpu = processCpuMs() - cpuBefore;
    qApp->removeEventFilter(&watch);
    QObject::disconnect(counting);
    controller->window()->hide();
    QCoreApplication::processEvents();
    return times;
}
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    CaptureHistoryStore store(tmp.filePath(QStringLiteral("History")));
    std::printf("making %d captures of 3840x2160 …\n", kCaptures);
    const QDateTime start(QDate(2025, 3, 3), QTime(14, 0), QTimeZone::utc());
    std::vector<QString> files;
    qint64 bytes = 0;
    for (int i = 0; i < kCaptures; ++i) {
        const auto path = store.add(ScaledImage{page(i), 1.0, nullptr}, start.addSecs(i));
        if (!path)
            return 1;
        files.push_back(*path);
        bytes += QFileInfo(*path).size();
    }
    std::printf("  %.1f MB in all\n", double(bytes) / 1e6);

    const int threads = std::clamp(QThread::idealThreadCount() - 1, 1, 8); // as the thumbnail loader
    const QSize box = HistoryItemView().thumbnailPixelSize();
    auto readAll = [](const QString& p) {
        QFile f(p);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    };
    const double fullSerial = timed([&] {
        for (const QString& f : files)
            Png::decode(readAll(f));
    });
    auto inParallel = [&](auto&& decodeOne) {
        std::atomic<int> next{0};
        return timed([&] {
            parallelFor(threads, [&](int) {
                for (int i; (i = next++) < kCaptures;)
                    decodeOne(files[std::size_t(i)]);
            });
        });
    };
    const double fullParallel = inParallel([&](const QString& f) { Png::decode(readAll(f)); });
    const double reducedSerial = timed([&] {
        for (const QString& f : files)
            PngThumbnailDecoder::decode(f, box);
    });
    const double reducedParallel = inParallel([&](const QString& f) { PngThumbnailDecoder::decode(f, box); });
    const double qtScaledSerial = timed([&] {
        for (const QString& f : files) {
            QImageReader r(f);
            r.setScaledSize(PngThumbnailDecoder::fittedSize(r.size(), box));
            r.read();
        }
    });

    std::printf("decoding the %d files (tile box %dx%d px, %d threads where parallel):\n", kCaptures, box.width(),
                box.height(), threads);
    std::printf("  full decode (Png::decode)            %8.0f ms serial  %8.0f ms parallel\n", fullSerial, fullParallel);
    std::printf("  Qt reader with setScaledSize         %8.0f ms serial\n", qtScaledSerial);
    std::printf("  reduced decode (PngThumbnailDecoder) %8.0f ms serial  %8.0f ms parallel\n", reducedSerial,
                reducedParallel);

    // A window of the program's own was shown before, as the tray menu would be.
    QLabel warm(QStringLiteral("Quorvel"));
    warm.show();
    QCoreApplication::processEvents();
    warm.hide();

    test::FakePlatform fake;
    auto report = [](const char* run, const WindowTimes& t) {
        std::printf("window, %s:\n", run);
        std::printf("  showWindow() call                    %8.1f ms\n", t.showCall);
        std::printf("  tiles on screen                      %8.1f ms   (goal <= 150)\n", t.tilesOnScreen);
        std::printf("  visible thumbnails drawn             %8.1f ms   (goal <= 150)\n", t.visibleDrawn);
        std::printf("  all %d thumbnails set                %8.1f ms\n", kCaptures, t.allSet);
        std::printf("  CPU, all threads                     %8.0f ms   (goal <= 300)\n", t.cpu);
        std::printf("  longest main-thread block            %8.1f ms   (goal <= 8)\n", t.longestBlock);
    };
    auto coldOpen = [&](const char* run) {
        HistoryWindowController* controller = nullptr;
        report(run, openWindow(controller, store, fake));
        delete controller;
    };
    coldOpen("cold, entries from before (no kept thumbnails)");
    for (const QString& f : files)
        QFile::remove(CaptureHistoryStore::companionPath(f, HistoryThumbnail::kind()));

    // As the delivery does on a worker, after each history copy.
    double thumbCpu = 0;
    for (int i = 0; i < kCaptures; ++i) {
        const Image capture = page(i);
        const double before = processCpuMs();
        HistoryThumbnail::writeFor(files[std::size_t(i)], capture);
        thumbCpu += processCpuMs() - before;
    }
    std::printf("kept thumbnail made and written at capture: %.1f ms of CPU per 4K capture\n", thumbCpu / kCaptures);

    coldOpen("cold, with kept thumbnails");
    HistoryWindowController* controller = nullptr;
    openWindow(controller, store, fake);
    report("second open (cached)", openWindow(controller, store, fake));
    delete controller;
    return 0;
}
