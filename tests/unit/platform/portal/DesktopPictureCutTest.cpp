/*
 * Cuts one output's picture out of a synthetic picture of the whole desktop and compares the
 * pixels with the place they should come from. The tests share a picture whose colours depend on
 * position, a desktop rectangle in points and two placements beside each other. A placement, with
 * a configuration giving the wanted size and perhaps a source rectangle, goes into cut(), which
 * answers with an image or an error.
 */
#include "platform/portal/DesktopPictureCut.h"

#include <gtest/gtest.h>

#include <QPainter>

using namespace quorvel;

namespace {
// A desktop of two outputs as a portal draws it, at scale 2 for both: the
// left one (800 × 500 points, scale 2) and the right one (1024 × 768 points,
// scale 1) beside it. Every 2 × 2 block of the picture has its own colour
// from its position, so a cut that lands one block off shows.
QImage desktopPicture()
{
    // The desktop is 800 + 1024 = 1824 points wide and 768 high, the taller output's height. At
    // scale 2 that makes 3648 × 1536 pixels.
    QImage picture(2 * 1824, 2 * 768, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < picture.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            row[x] = qRgb((x / 2) % 251, (y / 2) % 241, ((x / 2) * 7 + (y / 2) * 3) % 239);
    }
    return picture;
}
const QRect kDesktop(0, 0, 1824, 768);
// Place in points, then size in pixels: 1600 / 800 gives the left output scale 2, and 1024 / 1024
// gives the right one scale 1.
const DisplayPlacement kLeft{QRect(0, 0, 800, 500), 1600, 1000};
const DisplayPlacement kRight{QRect(800, 0, 1024, 768), 1024, 768};

// Asks for the full output at its own pixel size, with no source rectangle set.
CaptureConfiguration whole(const DisplayPlacement& d)
{
    CaptureConfiguration c;
    c.width = d.pixelWidth;
    c.height = d.pixelHeight;
    return c;
}
} // namespace

TEST(DesktopPictureCut, TheLargestScaleIsTakenPixelForPixel)
{
    const QImage picture = desktopPicture();
    const auto cut = DesktopPictureCut::cut(picture, kDesktop, kLeft, whole(kLeft));
    ASSERT_TRUE(cut.ok()) << cut.error().description;
    EXPECT_EQ(cut->toQImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              picture.copy(0, 0, 1600, 1000));
}

TEST(DesktopPictureCut, ALowerScaleComesBackAtItsOwnPixels)
{
    const QImage picture = desktopPicture();
    const auto cut = DesktopPictureCut::cut(picture, kDesktop, kRight, whole(kRight));
    ASSERT_TRUE(cut.ok()) << cut.error().description;
    ASSERT_EQ(cut->width(), 1024);
    ASSERT_EQ(cut->height(), 768);
    // Each output pixel is one 2 × 2 block of one colour: the resampling keeps it.
    const QImage got = cut->toQImage();
    // The right output starts at 800 points, so at pixel 1600 of the picture. Output pixel (517,
    // 300) is the block whose corner is at (1600 + 1034, 600) = (2634, 600).
    for (const QPoint at : {QPoint(0, 0), QPoint(517, 300), QPoint(1023, 767)})
        EXPECT_EQ(got.pixel(at), picture.pixel(1600 + 2 * at.x(), 2 * at.y())) << at.x() << "," << at.y();
}

TEST(DesktopPictureCut, SourceRectanglesAndErrors)
{
    const QImage picture = desktopPicture();
    struct Case {
        const char* name;
        DisplayPlacement display;
        std::optional<Rect> source;
        int width, height;
        QRect expected; // in the picture; empty for an error
    };
    // Sources are in points from the output's corner, results in pixels: 100, 100, 200, 150
    // doubles to 200, 200, 400, 300. In the error cases, 750 + 100 passes the width of 800, 1500
    // is not the output's 1600 pixels, and x = 1824 is the first column beyond the desktop.
    const Case cases[] = {
        {"area on the scale-2 output", kLeft, Rect{100, 100, 200, 150}, 400, 300, QRect(200, 200, 400, 300)},
        {"area at the right edge", kLeft, Rect{700, 0, 100, 50}, 200, 100, QRect(1400, 0, 200, 100)},
        {"area past the edge", kLeft, Rect{750, 0, 100, 50}, 200, 100, QRect()},
        {"whole output of another size", kLeft, std::nullopt, 1500, 1000, QRect()},
        {"output outside the picture", {QRect(1824, 0, 100, 100), 100, 100}, std::nullopt, 100, 100, QRect()},
    };
    for (const Case& c : cases) {
        CaptureConfiguration config;
        config.sourceRect = c.source;
        config.width = c.width;
        config.height = c.height;
        const auto cut = DesktopPictureCut::cut(picture, kDesktop, c.display, config);
        if (c.expected.isEmpty()) {
            EXPECT_FALSE(cut.ok()) << c.name;
            continue;
        }
        ASSERT_TRUE(cut.ok()) << c.name << ": " << cut.error().description;
        EXPECT_EQ(cut->toQImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), picture.copy(c.expected))
            << c.name;
    }
}

TEST(DesktopPictureCut, APictureOfOtherProportionsMeansTheScreensChanged)
{
    // The width still gives scale 2, but 1000 / 768 is about 1.3 down the picture. One scale
    // cannot explain both, so the picture does not belong to this layout.
    const QImage picture = desktopPicture().copy(0, 0, 3648, 1000);
    const auto cut = DesktopPictureCut::cut(picture, kDesktop, kLeft, whole(kLeft));
    ASSERT_FALSE(cut.ok());
    EXPECT_EQ(cut.error().description, "The screens changed during the capture.");
}
