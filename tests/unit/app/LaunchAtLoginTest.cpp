/*
 * Checks the question about starting at login and the menu item that switches it. Each test
 * arranges the fake login item and the stored defaults in p, launches the app and, where the
 * question matters, drains the main queue, because the question is queued rather than asked during
 * start-up. The flag didAskLaunchAtLogin keeps later starts quiet, so the tests of the menu item
 * store it first to keep the question out of their counts.
 */
#include "support/AppFixture.h"

#include <QAction>
#include <QMenu>

using namespace quorvel;

class LaunchAtLoginFlow : public test::AppFixture {
protected:
    QAction* loginAction()
    {
        for (QAction* a : app->statusMenu()->actions())
            if (a->text() == QStringLiteral("Launch at Login"))
                return a;
        return nullptr;
    }
};

TEST_F(LaunchAtLoginFlow, FirstLaunchAsksOnceAfterTheMenuExists)
{
    app->applicationDidFinishLaunching();
    // The flag is stored before the question appears, so it is already true while the alert still
    // waits in the queue.
    EXPECT_TRUE(p.defaults.boolValue("didAskLaunchAtLogin"));
    EXPECT_TRUE(p.alerts.shown.empty()) << "asked only after start-up has finished";
    EXPECT_NE(p.statusItem.menu, nullptr);
    EXPECT_EQ(p.hotKeys.registered.size(), 4u);
    // Buttons answer in order from alertFirstButtonReturn, so + 1 is the second one; declining
    // must leave registers at 0.
    p.alerts.answers = {ModalResponse::alertFirstButtonReturn + 1}; // "Not Now"
    p.mainQueue.drain();
    ASSERT_EQ(p.alerts.shown.size(), 1u);
    EXPECT_EQ(p.alerts.shown[0].messageText, QStringLiteral("Launch Quorvel at Login?"));
    EXPECT_EQ(p.alerts.shown[0].buttons, (QStringList{QStringLiteral("Launch at Login"), QStringLiteral("Not Now")}));
    EXPECT_EQ(p.loginItem.registers, 0);

    // Shares the platform and so the stored flag; the alert count staying at 1 is the earlier
    // question alone.
    AppDelegate second(p.platform); // the next launch
    second.applicationDidFinishLaunching();
    p.mainQueue.drain();
    EXPECT_EQ(p.alerts.shown.size(), 1u);
}

TEST_F(LaunchAtLoginFlow, AcceptedButFailingStaysSilent)
{
    p.loginItem.failure = Error{"denied"};
    app->applicationDidFinishLaunching();
    p.mainQueue.drain();
    EXPECT_EQ(p.loginItem.registers, 1);
    EXPECT_EQ(p.alerts.shown.size(), 1u) << "only the question";
    // Refreshes the check mark from the login item's state, which the failed registration did not
    // turn on.
    app->menuNeedsUpdate();
    EXPECT_FALSE(loginAction()->isChecked());
}

TEST_F(LaunchAtLoginFlow, AlreadyEnabledIsNotAsked)
{
    p.loginItem.current = LoginItemStatus::enabled;
    app->applicationDidFinishLaunching();
    p.mainQueue.drain();
    EXPECT_TRUE(p.alerts.shown.empty());
    // The flag is stored even though nothing was asked.
    EXPECT_TRUE(p.defaults.boolValue("didAskLaunchAtLogin"));
}

struct ToggleCase {
    LoginItemStatus before;
    int registers, unregisters;
};

class LaunchAtLoginToggle : public LaunchAtLoginFlow, public ::testing::WithParamInterface<ToggleCase> {};

TEST_P(LaunchAtLoginToggle, EnabledUnregistersEverythingElseRegisters)
{
    p.defaults.setBool("didAskLaunchAtLogin", true);
    app->applicationDidFinishLaunching();
    // The state changes after launch, so menuNeedsUpdate() has to run before the check mark is
    // compared.
    p.loginItem.current = GetParam().before;
    app->menuNeedsUpdate();
    EXPECT_EQ(loginAction()->isChecked(), GetParam().before == LoginItemStatus::enabled);
    loginAction()->trigger();
    EXPECT_EQ(p.loginItem.registers, GetParam().registers);
    EXPECT_EQ(p.loginItem.unregisters, GetParam().unregisters);
}

// Only enabled counts as on: requiresApproval and notFound show no check mark, and a click on them
// registers.
INSTANTIATE_TEST_SUITE_P(States, LaunchAtLoginToggle,
                         ::testing::Values(ToggleCase{LoginItemStatus::enabled, 0, 1},
                                           ToggleCase{LoginItemStatus::notRegistered, 1, 0},
                                           ToggleCase{LoginItemStatus::requiresApproval, 1, 0},
                                           ToggleCase{LoginItemStatus::notFound, 1, 0}));

TEST_F(LaunchAtLoginFlow, AFailingSwitchShowsTheSystemsText)
{
    p.defaults.setBool("didAskLaunchAtLogin", true);
    app->applicationDidFinishLaunching();
    // Unlike a failure after the first-launch question, one caused by a click is reported, with
    // the error's own text.
    p.loginItem.failure = Error{"The autostart folder is read-only."};
    loginAction()->trigger();
    ASSERT_EQ(p.alerts.shown.size(), 1u);
    EXPECT_EQ(p.alerts.shown[0].messageText, QStringLiteral("Could Not Change Launch at Login"));
    EXPECT_EQ(p.alerts.shown[0].informativeText, QStringLiteral("The autostart folder is read-only."));
}
