// From a thumbnail click to the markup editor drawn, for a 3840×2160
// capture: the way it was (the PNG decoded again) and the way it is (the
// thumbnail's pixels handed over), each the median of a few runs, with the
// CPU time the main thread spent; then what one repaint of the open editor costs.
#include "codec/Png.h"
#include "delivery/SaveLocationStore.h"
#include "markup/MarkupEditorController.h"
#include "support/FakePlatform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace quorvel;

namespace {

Image page()
{
    QImage img(3840, 2160, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(0xf4, 0xf4, 0xf4));
    QPainter p(&img);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(15);
    p.setFont(font);
    for (int y = 60; y < 2160; y += 20)
        for (int x = 40; x < 3440; x += 1300)
            p.drawText(x, y, QStringLiteral("the quick brown fox jumps over the lazy dog %1").arg(x * y));
    p.fillRect(2880, 1080, 640, 540, QColor(0x33, 0x99, 0x66));
    p.end();
    Image out = Image::fromQImage(img);
    out.markOpaque();
    return out;
}

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Sample {
    double wall, cpu;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(resources); // the toolbar's icons, as the program has them
    test::FakePlatform p;
    p.screens.list.screens = {test::FakeScreens::make(0, 0, 1920, 1104, 1.0, 1)};
    p.screens.list.main = p.screens.list.screens.front();
    SaveLocationStore store(p.defaults, p.bookmarks, p.paths, p.panels, p.workspace);
    const Image shown = page();
    const auto png = std::make_shared<const QByteArray>(*Png::encode(shown, 1.0));

    for (const bool decodeAgain : {true, false}) {
        std::vector<Sample> samples;
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer wall;
            wall.start();
            const double cpu0 = threadCpuMs();
            ScaledImage capture{Image(), 1.0, png};
            capture.image = decodeAgain ? Png::decode(*png)->image : shown;
            auto* editor = new MarkupEditorController(p.platform, store, capture, {});
            editor->present();
            QApplication::processEvents();
            editor->canvas()->repaint(); // drawn, not only scheduled
            samples.push_back({double(wall.nsecsElapsed()) / 1e6, threadCpuMs() - cpu0});
            editor->window()->close();
            delete editor;
            QApplication::processEvents();
        }
        std::sort(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) { return a.wall < b.wall; });
        std::printf("%-28s median %7.1f ms wall, %7.1f ms CPU (min %.1f, max %.1f)\n",
                    decodeAgain ? "decoding the PNG again:" : "thumbnail's pixels handed:", samples[2].wall,
                    samples[2].cpu, samples.front().wall, samples.back().wall);
    }
    // A repaint while a mark is dragged out: the whole canvas each time.
    auto* editor = new MarkupEditorController(p.platform, store, ScaledImage{shown, 1.0, png}, {});
    editor->present();
    QApplication::processEvents();
    editor->canvas()->repaint();
    std::vector<double> repaints;
    for (int i = 0; i < 9; ++i) {
        QElapsedTimer wall;
        wall.start();
        editor->canvas()->repaint();
        repaints.push_back(double(wall.nsecsElapsed()) / 1e6);
    }
    std::sort(repaints.begin(), repaints.end());
    std::printf("%-28s median %7.1f ms wall\n", "a repaint of the canvas:", repaints[4]);
    delete editor;
    return 0;
}
