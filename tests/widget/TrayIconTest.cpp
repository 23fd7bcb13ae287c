// The tray's own pieces, drawn offscreen.
#include "support/AppFixture.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QTest>

using namespace quorvel;

TEST(TrayIcon, TheViewfinderDrawsFromTheResources)
{
    // Registers the compiled-in resources explicitly. When they sit in a static library the linker
    // may drop their own registration, and the icon would then not be found.
    Q_INIT_RESOURCE(resources);
    const QIcon icon(QStringLiteral(":/quorvel/viewfinder.svg"));
    ASSERT_FALSE(icon.isNull());
    // ARGB32 is not premultiplied, so the colours read below are not darkened by partial alpha.
    const QImage img = icon.pixmap(64, 64).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(img.size(), QSize(64, 64));
    EXPECT_EQ(qAlpha(img.pixel(0, 63)), 0) << "outside the corner marks";
    EXPECT_EQ(qAlpha(img.pixel(6, 14)), 255) << "on a corner mark";
    EXPECT_LT(qGray(img.pixel(6, 14)), 100) << "dark strokes show on light panels";
    EXPECT_GT(qGray(img.pixel(34, 34)), 200) << "the lens is light";
}

class TrayMenu : public test::AppFixture {};

TEST_F(TrayMenu, ShowsCheckMarksAndGreysOutWhatClipboardOnlyDisables)
{
    Q_INIT_RESOURCE(resources);
    app->applicationDidFinishLaunching();
    // Set after the launch, so the check mark can be right only if opening the menu refreshes its
    // items.
    p.defaults.setBool("copyToClipboard", true);
    QMenu* menu = p.statusItem.menu;
    menu->popup(QPoint(0, 0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    // The items are found by position, so adding or moving one above them in the menu means
    // changing these indices.
    QAction* alsoCopy = menu->actions().at(7);
    QAction* clipboardOnly = menu->actions().at(6);
    EXPECT_TRUE(clipboardOnly->isChecked()) << "opening refreshed the items";
    EXPECT_FALSE(alsoCopy->isEnabled());

    const QImage shot = menu->grab().toImage();
    const QRect enabledRow = menu->actionGeometry(clipboardOnly);
    const QRect disabledRow = menu->actionGeometry(alsoCopy);
    // The darkest text pixel of a disabled row is lighter than that of an enabled one.
    auto darkest = [&](const QRect& r) {
        int d = 255;
        // The left quarter of the row is left out so that the check mark does not count as text.
        // Both bounds of y are inside the row, as QRect::bottom() is its last line.
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left() + r.width() / 4; x < r.right(); ++x)
                d = std::min(d, qGray(shot.pixel(x, y)));
        return d;
    };
    EXPECT_LT(darkest(enabledRow), darkest(disabledRow));
    menu->hide();
}
