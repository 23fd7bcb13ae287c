#pragma once

// What the benchmarks capture: a desktop like a real one, a photograph-like
// wallpaper (smooth colour fields with fine grain, which compresses like a
// photo) under a few windows of text. A plain text page compresses about
// five times better and would understate the encoder's real cost.
#include <QFont>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdint>

namespace bench {

inline QImage photoDesktop(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    std::uint32_t seed = 0x9e3779b9u;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    // A coarse lattice of colours, bilinearly blended: the "scene".
    constexpr int cell = 180;
    const int gw = w / cell + 2, gh = h / cell + 2;
    std::vector<QColor> lattice(std::size_t(gw * gh));
    for (auto& c : lattice)
        c = QColor::fromHsv((int(next() % 60) + 180 + int(next() % 2) * 150) % 360, 90 + int(next() % 120), 90 + int(next() % 140));
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        const int gy = y / cell;
        const double fy = double(y % cell) / cell;
        for (int x = 0; x < w; ++x) {
            const int gx = x / cell;
            const double fx = double(x % cell) / cell;
            const QColor& a = lattice[std::size_t(gy * gw + gx)];
            const QColor& b = lattice[std::size_t(gy * gw + gx + 1)];
            const QColor& c = lattice[std::size_t((gy + 1) * gw + gx)];
            const QColor& d = lattice[std::size_t((gy + 1) * gw + gx + 1)];
            auto mix = [&](int ca, int cb, int cc, int cd) {
                const double top = ca + (cb - ca) * fx, bottom = cc + (cd - cc) * fx;
                const int grain = int(next() % 9) - 4;
                return std::clamp(int(std::lround(top + (bottom - top) * fy)) + grain, 0, 255);
            };
            row[x] = qRgb(mix(a.red(), b.red(), c.red(), d.red()), mix(a.green(), b.green(), c.green(), d.green()),
                          mix(a.blue(), b.blue(), c.blue(), d.blue()));
        }
    }
    // Windows of text over it.
    QPainter p(&img);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(std::max(11, h / 140));
    p.setFont(font);
    const QRect windows[] = {{w / 12, h / 10, w * 5 / 12, h * 6 / 10},
                             {w / 2, h / 5, w * 4 / 10, h / 2},
                             {w / 5, h * 3 / 5, w / 3, h / 3}};
    for (const QRect& r : windows) {
        p.fillRect(r.adjusted(6, 6, 6, 6), QColor(0, 0, 0, 60));
        p.fillRect(r, QColor(0xfa, 0xfa, 0xfa));
        p.fillRect(QRect(r.left(), r.top(), r.width(), 30), QColor(0x35, 0x3b, 0x48));
        p.setClipRect(r);
        for (int y = r.top() + 50; y < r.bottom() - 10; y += font.pixelSize() + 6)
            p.drawText(r.left() + 16, y, QStringLiteral("%1  The quick brown fox jumps over the lazy dog, 0x%2")
                                             .arg(y)
                                             .arg(next(), 8, 16, QLatin1Char('0')));
        p.setClipping(false);
    }
    return img;
}

} // namespace bench
