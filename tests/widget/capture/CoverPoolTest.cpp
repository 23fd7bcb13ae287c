#include "OverlayPixels.h"

#include "capture/overlay/CoverPool.h"
#include "capture/overlay/RegionSelectionController.h"

#include "support/FakeScreens.h"
#include "support/FakeWorkspace.h"
#include "support/VirtualMainQueue.h"

#include <QBackingStore>
#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// Black at 0.25 over a grey level, as the area overlay dims its frozen screen.
int dimmed(int level) { return (level * 191 + 127) / 255; }

struct Round {
    const char* name;
    std::vector<Screen> screens;
    int panelsKept; // after the first capture
    bool reused;    // the second capture's cover is the first's
};

void PrintTo(const Round& r, std::ostream* os) { *os << r.name; }

class CoverReuse : public ::testing::TestWithParam<Round> {
protected:
    CoverReuse() { screens.list.screens = GetParam().screens; }
    ~CoverReuse() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // One capture's covers over screens frozen at one grey level, up until they show.
    std::unique_ptr<RegionSelectionController> capture(int level)
    {
        SnapshotMap snapshots;
        for (const Screen& s : screens.list.screens) {
            Image image = Image::create(int(s.frame.width * s.scale), int(s.frame.height * s.scale));
            image.paintTarget().fill(test::grey(level));
            image.markOpaque();
            snapshots[s.displayID] = image;
        }
        auto c = std::make_unique<RegionSelectionController>(screens, workspace, queue, snapshots, std::nullopt,
                                                             [](std::optional<RegionSelection>) {});
        c->cursorPosition = [] { return QPointF(10, 10); };
        c->setInputGrab([](OverlayPanel&) { return true; });
        c->setCoverPool(&pool);
        c->begin();
        queue.drain();
        QCoreApplication::processEvents();
        return c;
    }

    // What the first cover's window shows: its surface, as the window system reads it.
    static QColor shown(OverlayPanel& panel)
    {
        auto* surface = static_cast<QImage*>(panel.backingStore()->paintDevice());
        return surface->pixelColor(surface->width() / 2, surface->height() / 2);
    }

    test::FakeScreens screens;
    test::FakeWorkspace workspace;
    test::VirtualMainQueue queue;
    CoverPool pool{queue};
};

// A kept cover shows the new capture's screen, never the last one's, and
// the pool gives its covers up once they have gone unused for a while.
TEST_P(CoverReuse, TheSecondCaptureShowsItsOwnScreen)
{
    auto first = capture(128);
    ASSERT_FALSE(first->panels().empty());
    QPointer<OverlayPanel> before = first->panels().front();
    EXPECT_TRUE(test::near(shown(*before), test::grey(dimmed(128)), 1));
    first->cancel();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(pool.keptCount(), std::size_t(GetParam().panelsKept));

    auto second = capture(200);
    ASSERT_FALSE(second->panels().empty());
    OverlayPanel& panel = *second->panels().front();
    EXPECT_EQ(&panel == before.data(), GetParam().reused);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_TRUE(test::near(shown(panel), test::grey(dimmed(200)), 1)) << "a reused cover shows the last capture's screen";
    second->cancel();

    queue.advance(CoverPool::kKeepSeconds + 1);
    queue.drain();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(pool.keptCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, CoverReuse,
    ::testing::Values(Round{"OneScreen", {test::FakeScreens::make(0, 0, 320, 200, 1.0, 1)}, 1, true},
                      Round{"OneDenseScreen", {test::FakeScreens::make(0, 0, 320, 200, 2.0, 1)}, 1, true},
                      Round{"TwoScreens",
                            {test::FakeScreens::make(0, 0, 320, 200, 1.0, 1),
                             test::FakeScreens::make(320, 0, 200, 160, 1.0, 2)},
                            0, false}),
    [](const ::testing::TestParamInfo<Round>& row) { return std::string(row.param.name); });

} // namespace
