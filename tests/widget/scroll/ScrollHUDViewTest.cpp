/*
 * Checks the scroll HUD from the outside: one test paints it into an image and compares pixels and
 * child geometry, the other sends it clicks and keys and counts the callbacks. Both build their
 * own view, so neither depends on the other's state.
 */
#include "scroll/FirstMouseButton.h"
#include "scroll/ScrollHUDView.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {
QImage render(QWidget& w)
{
    QImage img(w.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so without this fill the transparent corner check
    // would read garbage.
    img.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground keeps the palette background out of the image,
    // which would otherwise fill the rounded corners.
    w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

bool near(QColor a, QColor b, int tolerance = 4)
{
    // Channels are compared unpremultiplied, where rounding at partial alpha can shift a value by
    // a few steps.
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}
} // namespace

TEST(ScrollHUDView, CardButtonsAndLabelsWhereTheyBelong)
{
    ScrollHUDView view;
    const QImage img = render(view);
    ASSERT_EQ(img.size(), QSize(300, 117));
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0) << "rounded corner";
    // 0.78 × 255 = 198.9, hence 199; y = 110 lies below the buttons, whose last row is 77 + 28 - 1
    // = 104.
    EXPECT_TRUE(near(img.pixelColor(150, 110), QColor(0, 0, 0, 199))) << "black at 0.78 behind everything";
    // Done: the accent colour over the card; Cancel: white at 0.16 over it.
    const QColor accent = view.palette().color(QPalette::Highlight);
    EXPECT_TRUE(near(img.pixelColor(205, 100), QColor(accent.red(), accent.green(), accent.blue(), 255), 6))
        << img.pixelColor(205, 100).name(QColor::HexArgb).toStdString();
    // White 41 over black 199: alpha 41 + 199 × 214 / 255 = 208, grey 41 / 208 × 255 = 50.
    EXPECT_TRUE(near(img.pixelColor(108, 100), QColor(50, 50, 50, 208)))
        << img.pixelColor(108, 100).name(QColor::HexArgb).toStdString();
    EXPECT_EQ(view.statusLabel()->geometry(), QRect(14, 34, 272, 16));
    EXPECT_EQ(view.hintLabel()->geometry(), QRect(14, 54, 272, 15));
    EXPECT_EQ(view.cancelButton()->geometry(), QRect(102, 77, 88, 28));
    // The right edge, 198 + 88 = 286, leaves the same 14 pixel margin as the labels.
    EXPECT_EQ(view.doneButton()->geometry(), QRect(198, 77, 88, 28));
}

TEST(ScrollHUDView, OneClickOnEachButtonAndTheKeys)
{
    ScrollHUDView view;
    int cancels = 0, dones = 0, escapes = 0;
    view.onCancel = [&] { ++cancels; };
    view.onDone = [&] { ++dones; };
    view.onEscape = [&] { ++escapes; };
    view.show();
    QTest::mouseClick(view.cancelButton(), Qt::LeftButton);
    QTest::mouseClick(view.doneButton(), Qt::LeftButton);
    QTest::keyClick(&view, Qt::Key_Escape);
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(cancels, 1);
    // With cancels still at 1, this shows that Escape runs onEscape and not onCancel.
    EXPECT_EQ(escapes, 1);
    EXPECT_EQ(dones, 2) << "Return is Done's key";
    EXPECT_EQ(view.cancelButton()->focusPolicy(), Qt::NoFocus) << "the scrolled program keeps the focus";
}
