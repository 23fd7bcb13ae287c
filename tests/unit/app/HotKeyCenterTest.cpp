/*
 * Checks how global shortcuts are numbered, registered and run. The first test joins a center to a
 * fake service on a virtual queue and looks at both sides of each drain, since answers and
 * handlers arrive through that queue. The others go through the app delegate and read the fake
 * platform's records.
 */
#include "app/HotKeyCenter.h"

#include "support/AppFixture.h"

using namespace quorvel;

namespace {
constexpr Qt::KeyboardModifiers kControlShift = Qt::ControlModifier | Qt::ShiftModifier;
const Qt::Key kDigits[] = {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4};
} // namespace

TEST(HotKeyCenter, NumbersRegistrationsAndRunsHandlersOnTheQueue)
{
    test::VirtualMainQueue queue;
    test::FakeHotKeyService service(queue);
    HotKeyCenter center(service, queue);
    std::vector<int> ran;
    service.refusedKeys = {Qt::Key_2};
    // Each handler records its own registration number, i + 1, so a press of 3 has to leave
    // exactly 3 in `ran`.
    for (int i = 0; i < 4; ++i)
        center.registerHotKey(QKeyCombination(kControlShift, kDigits[i]), [&ran, i] { ran.push_back(i + 1); });
    // Numbers 1 to 4 are given out at registration, before the service has answered, so a later
    // refusal does not shift them.
    EXPECT_EQ(center.nextID(), 5u);
    EXPECT_TRUE(center.hotKeyRefs().empty()) << "the system answers later";
    queue.drain();
    EXPECT_EQ(center.hotKeyRefs(), (std::vector<std::uint32_t>{1, 3, 4})) << "the refused one keeps its number";
    ASSERT_EQ(service.registered.size(), 3u);
    EXPECT_EQ(service.registered[0], std::make_pair(QKeyCombination(kControlShift, Qt::Key_1), 1u));

    service.press(3);
    EXPECT_TRUE(ran.empty()) << "the handler runs from the queue, after the press returns";
    queue.drain();
    EXPECT_EQ(ran, std::vector<int>{3});
    service.press(99); // no handler: nothing
    queue.drain();
    EXPECT_EQ(ran, std::vector<int>{3});
}

class HotKeys : public test::AppFixture {};

TEST_F(HotKeys, TheFourShortcutsUseControlShift)
{
    app->applicationDidFinishLaunching();
    ASSERT_EQ(p.hotKeys.registered.size(), 4u);
    for (std::uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(p.hotKeys.registered[i], std::make_pair(QKeyCombination(kControlShift, kDigits[i]), i + 1)) << i;
}

TEST_F(HotKeys, APressAfterTheDelegateIsGoneDoesNothing)
{
    p.defaults.setBool("didAskLaunchAtLogin", true);
    auto delegate = std::make_unique<AppDelegate>(p.platform);
    delegate->applicationDidFinishLaunching();
    // Queue the press, then lose the delegate before it runs.
    p.hotKeys.press(3);
    delegate.reset();
    // The fixture holds a delegate of its own, which goes too, so that neither is left when the
    // queued press runs.
    app.reset();
    p.mainQueue.drain();
    EXPECT_TRUE(p.capture.requests.empty());
}
