// Paints the content of the benchmark's screen into a PNG: a screenshot-like
// page (columns of text, a title bar, panels), or with "photo" a desktop with
// a photo-like wallpaper under windows of text.
// Usage: make_page WIDTH HEIGHT OUT.png [photo]
#include "../DesktopPicture.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    // With four arguments the plain page is painted; a fifth is allowed for the picture kind, and
    // any value other than "photo" also gives the plain page.
    if (argc != 4 && argc != 5) {
        std::fputs("usage: make_page WIDTH HEIGHT OUT.png [photo]\n", stderr);
        return 2;
    }
    // Set before the application object is made, because Qt picks its platform plugin in that
    // constructor. Text drawing needs the application, but no display is then required.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int w = std::atoi(argv[1]), h = std::atoi(argv[2]);
    if (argc == 5 && std::strcmp(argv[4], "photo") == 0)
        return bench::photoDesktop(w, h).save(QString::fromLocal8Bit(argv[3]), "PNG") ? 0 : 1;
    QImage page(w, h, QImage::Format_RGB32);
    page.fill(QColor(0xf4, 0xf4, 0xf4));
    QPainter p(&page);
    p.fillRect(0, 0, w, 40, QColor(0x3b, 0x6e, 0xa5));
    // Margins stand on both sides of each column. At a width of 1920 a column is (1920 - 160) / 3
    // = 586 wide, and the columns start at 40, 666 and 1292.
    const int columns = 3, margin = 40, colWidth = (w - margin * (columns + 1)) / columns;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(15);
    p.setFont(font);
    // A fixed seed gives the same numbers and line lengths on each run, so pages of one size carry
    // the same text.
    unsigned seed = 7919;
    for (int c = 0; c < columns; ++c) {
        const QRect col(margin + c * (colWidth + margin), 80, colWidth, h - 120);
        // This fill also covers whatever the previous column's long lines drew past their own
        // edge.
        p.fillRect(col, c == 1 ? QColor(0xfb, 0xfb, 0xff) : Qt::white);
        p.setPen(c == 1 ? QColor(0x11, 0x33, 0x66) : QColor(0x22, 0x22, 0x22));
        for (int y = col.top() + 20, line = 1; y < col.bottom(); y += 20, ++line) {
            // Unsigned arithmetic wraps by definition, so the sequence stays well defined when the
            // product overflows.
            seed = seed * 1103515245u + 12345u;
            const QString text = QStringLiteral("%1. The quick brown fox jumps over the lazy dog %2; lorem ipsum dolor "
                                                "sit amet, consectetur adipiscing elit.")
                                     .arg(line)
                                     .arg(seed % 100003);
            // Lines are cut to between 20 and 99 characters, which leaves a ragged right edge.
            p.drawText(col.left() + 10, y, text.left(int(20 + seed % 80)));
        }
    }
    // Painted last, so the panel lies over the text.
    p.fillRect(w * 3 / 4, h / 2, w / 6, h / 4, QColor(0xe8, 0xa3, 0x3d));
    p.end();
    return page.save(QString::fromLocal8Bit(argv[3]), "PNG") ? 0 : 1;
}
