// The "Recent Captures" window over 60 captures of 3840×2160: time from the
// menu command to tiles on screen, to every thumbnail set and drawn, the CPU
// the whole process spent on it (every thread, until the workers are idle),
// and the longest the main thread was kept busy meanwhile. Opened cold (a new
// window and loader, nothing held in memory) over entries from before the
// kept thumbnails (decoded, then given one) and over entries with them; warm
// (hidden and shown again); and shown again while open after a capture has
// arrived, with the main thread watched while that capture is written.
// Beside it, what decoding the same files costs in full and at tile size, and
// what making a thumbnail costs a capture. With "quick", only the runs over
// kept thumbnails, three times each. The goals follow the processors this
// process may use: on two, the main thread may be held twice as long.
#include "codec/Png.h"
#include "codec/PngThumbnailDecoder.h"
#include "core/Parallel.h"
#include "history/CaptureHistoryStore.h"
#include "history/HistoryGridView.h"
#include "history/HistoryItemView.h"
#include "history/HistoryThumbnail.h"
#include "history/HistoryWindowController.h"
#include "history/ThumbnailLoader.h"
#include "platform/qt/QtMainQueue.h"
#include "support/FakePlatform.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <thread>

#include <sched.h>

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

// The longest stretch of the main thread's event loop between two waits for
// events, read from the loop's own marks as the program's stall log does, so
// that watching costs nothing; and, for comparison, the longest gap between
// beats of a 1 ms timer, which also counts the waits for a processor after
// the loop was woken (what a person would feel on a loaded machine).
class BlockWatch : public QObject {
public:
    BlockWatch()
    {
        auto* dispatcher = QAbstractEventDispatcher::instance();
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &BlockWatch::turned, Qt::DirectConnection);
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, &BlockWatch::turned, Qt::DirectConnection);
        beat_.setTimerType(Qt::PreciseTimer);
        beat_.setInterval(1);
        connect(&beat_, &QTimer::timeout, this, [this] {
            const double now = ms(clock_);
            longestGap = std::max(longestGap, now - lastBeat_);
            lastBeat_ = now;
        });
    }
    void start()
    {
        longestStretch = longestGap = lastBeat_ = 0;
        busy_ = false;
        clock_.start();
        qApp->installEventFilter(this);
        beat_.start();
    }
    void stop()
    {
        beat_.stop();
        qApp->removeEventFilter(this);
    }
    double longestStretch = 0, longestGap = 0;

protected:
    bool eventFilter(QObject*, QEvent*) override
    {
        if (!busy_) {
            busy_ = true;
            since_ = ms(clock_);
        }
        return false;
    }

private:
    void turned()
    {
        if (busy_ && clock_.isValid())
            longestStretch = std::max(longestStretch, ms(clock_) - since_);
        busy_ = false;
    }
    QElapsedTimer clock_;
    QTimer beat_;
    double lastBeat_ = 0, since_ = 0;
    bool busy_ = false;
};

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
    double tilesOnScreen = 0, allSet = 0, visibleDrawn = 0, longestBlock = 0, longestGap = 0, cpu = 0;
};

struct Bench {
    CaptureHistoryStore& store;
    Platform& platform;
    BlockWatch blocks;

    static bool allHaveThumbnails(HistoryWindowController& c, std::size_t count)
    {
        const auto& tiles = c.grid()->tiles();
        return tiles.size() == count &&
               std::all_of(tiles.begin(), tiles.end(), [](HistoryItemView* t) { return !t->thumbnail().isNull(); });
    }

    // From the menu command (a queued call, as a click is an event) until
    // every tile has its thumbnail and those in view are drawn with it.
    WindowTimes open(HistoryWindowController*& controller)
    {
        WindowTimes times;
        QElapsedTimer clock;
        PaintWatch watch;
        // The capture each tile was last drawn with its thumbnail for, and when.
        std::map<HistoryItemView*, std::pair<QString, double>> drawn;
        bool reloaded = false, done = false;
        const std::size_t count = store.entries().size();
        const auto check = [&] {
            if (!reloaded)
                return;
            if (times.allSet == 0 && allHaveThumbnails(*controller, count))
                times.allSet = ms(clock);
            if (times.visibleDrawn == 0) {
                double last = 0;
                bool all = true;
                for (HistoryItemView* t : controller->grid()->tiles()) {
                    if (t->visibleRegion().isEmpty())
                        continue;
                    const auto at = drawn.find(t);
                    all = all && at != drawn.end() && t->entry() && at->second.first == t->entry()->path;
                    if (all)
                        last = std::max(last, at->second.second);
                }
                if (all)
                    times.visibleDrawn = last;
            }
            done = times.visibleDrawn > 0 && times.allSet > 0;
        };
        watch.painted = [&](HistoryItemView* tile) {
            if (!controller)
                return;
            if (times.tilesOnScreen == 0)
                times.tilesOnScreen = ms(clock);
            if (!tile->thumbnail().isNull() && tile->entry())
                drawn[tile] = {tile->entry()->path, ms(clock)};
            check();
        };
        qApp->installEventFilter(&watch);
        std::vector<QMetaObject::Connection> connections;
        const double cpuBefore = processCpuMs();
        blocks.start();
        clock.start();
        QTimer::singleShot(0, [&] {
            if (!controller)
                controller = new HistoryWindowController(store, platform, {});
            connections.push_back(QObject::connect(controller, &HistoryWindowController::reloaded, [&] {
                reloaded = true;
                check();
            }));
            connections.push_back(QObject::connect(controller, &HistoryWindowController::thumbnailSet, check));
            controller->showWindow();
        });
        QElapsedTimer limit;
        limit.start();
        // Waits for events: the variant with a time limit never waits, and
        // its spinning took a processor from the loader's workers. The 1 ms
        // beat wakes the loop for the checks.
        while (!done && limit.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        blocks.stop();
        // Thumbnails written after their answers, and texts read, are part of the cost.
        controller->thumbnails().waitForIdle();
        times.cpu = processCpuMs() - cpuBefore;
        times.longestBlock = blocks.longestStretch;
        times.longestGap = blocks.longestGap;
        qApp->removeEventFilter(&watch);
        for (const auto& c : connections)
            QObject::disconnect(c);
        QCoreApplication::processEvents();
        return times;
    }

    // The main thread while a capture reaches the history on a worker, as the
    // delivery writes it, with the window open.
    double captureArrives(int seed, const QDateTime& when)
    {
        const Image capture = page(seed);
        std::atomic<bool> written{false};
        blocks.start();
        std::thread worker([&] {
            if (const auto path = store.add(ScaledImage{capture, 1.0, nullptr}, when))
                HistoryThumbnail::writeFor(*path, capture);
            written = true;
        });
        while (!written)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); // woken by the beat
        worker.join();
        QCoreApplication::processEvents();
        blocks.stop();
        return blocks.longestStretch;
    }
};

int usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : QThread::idealThreadCount();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool quick = argc > 1 && std::strcmp(argv[1], "quick") == 0;
    const int cores = usableCores();
    const bool twoCores = cores <= 2;
    const double blockGoal = twoCores ? 16 : 8;
    const char* const coresNote = twoCores ? ", 2 cores" : "";

    QTemporaryDir tmp;
    CaptureHistoryStore store(tmp.filePath(QStringLiteral("History")));
    std::printf("making %d captures of 3840x2160 (%d cores) …\n", kCaptures, cores);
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

    if (!quick) {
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
        std::printf("  full decode (Png::decode)            %8.0f ms serial  %8.0f ms parallel\n", fullSerial,
                    fullParallel);
        std::printf("  Qt reader with setScaledSize         %8.0f ms serial\n", qtScaledSerial);
        std::printf("  reduced decode (PngThumbnailDecoder) %8.0f ms serial  %8.0f ms parallel\n", reducedSerial,
                    reducedParallel);
    }

    // A window of the program's own was shown before, as the tray menu would be.
    QLabel warm(QStringLiteral("Quorvel"));
    warm.show();
    QCoreApplication::processEvents();
    warm.hide();

    // The doubles, but a real main queue: the listing and the texts are read on its workers.
    test::FakePlatform fake;
    QtMainQueue queue;
    Platform platform{fake.screens,  fake.capture,  fake.hotKeys, fake.loginItem, fake.defaults,
                      fake.bookmarks, fake.paths,    fake.pasteboard, fake.workspace, fake.alerts,
                      fake.panels,   queue,         fake.statusItem, fake.desktopShortcuts};
    Bench bench{store, platform, {}};

    // The worst of the runs is the figure; the median follows in brackets.
    auto report = [&](const char* run, const std::vector<WindowTimes>& runs) {
        auto line = [&](const char* what, double WindowTimes::*field, const char* goal) {
            std::vector<double> v;
            for (const WindowTimes& t : runs)
                v.push_back(t.*field);
            std::printf("  %-36s %8.1f ms   %s[median %.1f of %zu]\n", what, *std::max_element(v.begin(), v.end()),
                        goal, median(v), v.size());
        };
        const QByteArray blockGoalText = QByteArrayLiteral("(goal <= ") + QByteArray::number(blockGoal) + ")   ";
        std::printf("window, %s%s:\n", run, coresNote);
        line("tiles on screen", &WindowTimes::tilesOnScreen, "(goal <= 150)   ");
        line("visible thumbnails drawn", &WindowTimes::visibleDrawn, "(goal <= 150)   ");
        line("all thumbnails set", &WindowTimes::allSet, "");
        line("CPU, all threads", &WindowTimes::cpu, "(goal <= 300)   ");
        line("longest main-thread block", &WindowTimes::longestBlock, blockGoalText.constData());
        line("longest gap between 1 ms beats", &WindowTimes::longestGap, "");
    };
    auto coldOpens = [&](int count) {
        std::vector<WindowTimes> runs;
        for (int i = 0; i < count; ++i) {
            HistoryWindowController* controller = nullptr;
            runs.push_back(bench.open(controller));
            delete controller;
        }
        return runs;
    };
    const int repeat = quick ? 3 : 5;
    if (!quick) {
        report("cold, entries from before (no kept thumbnails)", coldOpens(1));
        for (const QString& f : files)
            QFile::remove(CaptureHistoryStore::companionPath(f, HistoryThumbnail::kind()));
    }
    // As the delivery does on a worker, after each history copy.
    double thumbCpu = 0;
    for (int i = 0; i < kCaptures; ++i) {
        const Image capture = page(i);
        const double before = processCpuMs();
        HistoryThumbnail::writeFor(files[std::size_t(i)], capture);
        thumbCpu += processCpuMs() - before;
    }
    std::printf("kept thumbnail made and written at capture: %.1f ms of CPU per 4K capture\n", thumbCpu / kCaptures);

    report("cold, with kept thumbnails", coldOpens(repeat));

    HistoryWindowController* controller = nullptr;
    bench.open(controller);
    std::vector<WindowTimes> warmRuns, againRuns;
    std::vector<double> arriving;
    for (int i = 0; i < repeat; ++i) {
        controller->window()->hide();
        QCoreApplication::processEvents();
        warmRuns.push_back(bench.open(controller));
    }
    report("warm, hidden and shown again", warmRuns);
    for (int i = 0; i < repeat; ++i) {
        arriving.push_back(bench.captureArrives(kCaptures + i, start.addSecs(kCaptures + i)));
        againRuns.push_back(bench.open(controller));
    }
    std::printf("window, open while a capture is written to the history%s:\n", coresNote);
    std::printf("  %-36s %8.1f ms   (goal <= %.0f)   [median %.1f of %zu]\n", "longest main-thread block",
                *std::max_element(arriving.begin(), arriving.end()), blockGoal, median(arriving), arriving.size());
    report("shown again while open, a new capture first", againRuns);
    delete controller;
    return 0;
}
