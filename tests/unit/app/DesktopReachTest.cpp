#include "support/FakePlatform.h"

#include "app/AppDelegate.h"

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvel;
using Outcome = DesktopShortcutOutcome;

namespace {
const QString kOffer = QStringLiteral("Add Quorvel's Shortcuts to the Desktop's Settings?");
const QString kExplanation = QStringLiteral("Shortcuts on This Desktop");
const QString kNoTray = QStringLiteral("Quorvel Has No Tray Icon Here");
constexpr int kNotNow = ModalResponse::alertFirstButtonReturn + 1;

// A desktop like GNOME's: it holds no shortcut for a program and shows no
// tray, but its settings take shortcuts that run a command.
class DesktopReachFlow : public ::testing::Test {
protected:
    DesktopReachFlow()
    {
        p.paths.root = tmp.path();
        p.platform.defaults.set(Preferences::didAskLaunchAtLogin, true);
        p.capture.caps.globalHotKeys = false;
        p.hotKeys.refusedKeys = {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4};
        p.desktopShortcuts.present = true;
        p.statusItem.trayShown = false;
    }
    // One start of the program, through its first turns.
    void start()
    {
        AppDelegate app(p.platform);
        app.applicationDidFinishLaunching();
        p.mainQueue.advance(1);
    }
    QStringList titles() const
    {
        QStringList t;
        for (const Alert& a : p.alerts.shown)
            t << a.messageText;
        return t;
    }
    const Alert& last() const { return p.alerts.shown.back(); }

    QTemporaryDir tmp;
    test::FakePlatform p;
};
} // namespace

TEST_F(DesktopReachFlow, OffersOnceThenAddsTheFourCommands)
{
    start();
    // How to reach it without a tray, then the offer; not the binding explanation the offer stands for.
    ASSERT_EQ(titles(), (QStringList{kNoTray, kOffer, QStringLiteral("Shortcuts Added")}));
    EXPECT_EQ(p.alerts.shown[1].buttons, (QStringList{QStringLiteral("Add Shortcuts"), QStringLiteral("Not Now")}));
    EXPECT_TRUE(p.alerts.shown[0].informativeText.contains(QStringLiteral("quorvel area")));
    ASSERT_EQ(p.desktopShortcuts.calls.size(), 1u);
    const std::vector<DesktopShortcut>& asked = p.desktopShortcuts.calls[0];
    const char* commands[] = {"area", "window", "full", "scroll"};
    const Qt::Key keys[] = {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4};
    ASSERT_EQ(asked.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(asked[i].arguments, QStringList{QString::fromLatin1(commands[i])});
        EXPECT_EQ(asked[i].keys, QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, keys[i]));
    }
    EXPECT_EQ(asked[0].name, QStringLiteral("Quorvel: Capture Area"));
    EXPECT_TRUE(last().informativeText.contains(QStringLiteral("quorvel scroll")));

    start();
    EXPECT_EQ(p.alerts.shown.size(), 3u) << "each said once";
    EXPECT_EQ(p.desktopShortcuts.calls.size(), 1u);
}

// Declined, the offer stays within reach: the Instructions' second button.
TEST_F(DesktopReachFlow, NotNowAddsNothingAndIsNotAskedAgain)
{
    p.statusItem.trayShown = true;
    p.alerts.answers = {kNotNow};
    start();
    AppDelegate app(p.platform);
    app.applicationDidFinishLaunching();
    p.mainQueue.advance(1);
    EXPECT_EQ(titles(), QStringList{kOffer});
    EXPECT_TRUE(p.desktopShortcuts.calls.empty());

    QAction* instructions = nullptr;
    for (QAction* a : app.statusMenu()->actions())
        if (a->text() == QStringLiteral("Instructions"))
            instructions = a;
    ASSERT_NE(instructions, nullptr);
    p.alerts.answers = {ModalResponse::alertFirstButtonReturn}; // "OK"
    instructions->trigger();
    p.alerts.answers = {ModalResponse::alertFirstButtonReturn + 1, ModalResponse::alertFirstButtonReturn + 1};
    instructions->trigger();
    instructions->trigger(); // again before the first has been added: one addition
    p.mainQueue.drain();
    EXPECT_EQ(p.alerts.shown[1].buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Add Shortcuts")}));
    EXPECT_EQ(titles().last(), QStringLiteral("Shortcuts Added"));
    EXPECT_EQ(p.desktopShortcuts.calls.size(), 1u);
}

// What the desktop answered, said as it is: a failure is no success, and
// a key the user holds is named.
TEST_F(DesktopReachFlow, ReportsWhatTheDesktopDid)
{
    const struct {
        std::optional<Error> failure;
        std::vector<Outcome> outcomes;
        const char* title;
        const char* says;
    } cases[] = {
        {Error{"GNOME's keyboard settings cannot be changed here."}, {}, "Could Not Add the Shortcuts",
         "cannot be changed here"},
        {std::nullopt, {Outcome::added, Outcome::keysTaken, Outcome::added, Outcome::added}, "Shortcuts Added",
         "is another shortcut of yours"},
        {std::nullopt, std::vector<Outcome>(4, Outcome::alreadyThere), "No Shortcuts Added", "(already there)"},
    };
    for (const auto& c : cases) {
        p.alerts.shown.clear();
        p.platform.defaults.set(Preferences::didOfferDesktopShortcuts, false);
        p.desktopShortcuts.failure = c.failure;
        p.desktopShortcuts.outcomes = c.outcomes;
        start();
        ASSERT_FALSE(p.alerts.shown.empty());
        EXPECT_EQ(last().messageText, QString::fromLatin1(c.title));
        EXPECT_TRUE(last().informativeText.contains(QString::fromLatin1(c.says))) << c.title;
    }
    // The failure leaves the commands to bind by hand.
    p.alerts.shown.clear();
    p.platform.defaults.set(Preferences::didOfferDesktopShortcuts, false);
    p.desktopShortcuts.failure = Error{"no"};
    start();
    EXPECT_TRUE(last().informativeText.contains(QStringLiteral("Ctrl+Shift+3 \u2014 quorvel full")));
}

// Where the offer is not made: what is said instead, once.
TEST_F(DesktopReachFlow, ElsewhereTheOfferIsNotMade)
{
    const struct {
        bool settingsTakeShortcuts, hotKeysHeld, trayShown;
        QStringList said;
    } cases[] = {
        {false, false, false, {kExplanation}}, // the explanation says there is no tray
        {false, false, true, {kExplanation}},
        {true, true, true, {}}, // held: nothing to add
        {true, true, false, {kNoTray}},
    };
    for (const auto& c : cases) {
        test::FakePlatform fresh;
        fresh.paths.root = tmp.path();
        fresh.platform.defaults.set(Preferences::didAskLaunchAtLogin, true);
        fresh.desktopShortcuts.present = c.settingsTakeShortcuts;
        fresh.statusItem.trayShown = c.trayShown;
        if (!c.hotKeysHeld) {
            fresh.capture.caps.globalHotKeys = false;
            fresh.hotKeys.refusedKeys = {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4};
        }
        for (int run = 0; run < 2; ++run) {
            AppDelegate app(fresh.platform);
            app.applicationDidFinishLaunching();
            fresh.mainQueue.advance(1);
        }
        QStringList said;
        for (const Alert& a : fresh.alerts.shown)
            said << a.messageText;
        EXPECT_EQ(said, c.said) << c.settingsTakeShortcuts << c.hotKeysHeld << c.trayShown;
        EXPECT_TRUE(fresh.desktopShortcuts.calls.empty());
    }
}
