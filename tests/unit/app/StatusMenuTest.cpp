/*
 * Checks the tray menu of a launched app: its titles, check marks and switches, and the alerts its
 * commands raise. The fixture launches the app and keeps the menu that the fake status item
 * received. Titles and check marks are brought up to date when the menu is about to show, so tests
 * that change state call open() before reading them. Triggering an item runs its command against
 * the fakes in p, where the effect is read back. The last test builds its own platforms, because
 * it varies what the desktop supports before an app starts.
 */
#include "support/AppFixture.h"

#include "app/StatusMenuController.h"

#include <QAction>
#include <QMenu>

using namespace quorvel;

class StatusMenu : public test::AppFixture {
protected:
    void SetUp() override
    {
        // The main queue is not drained afterwards, so the first-launch question stays queued and
        // does not turn up in the alert lists that the tests compare.
        app->applicationDidFinishLaunching();
        menu = p.statusItem.menu;
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                byTitle[a->text()] = a;
    }
    // Matches by prefix because a title can change with the state, as when "Save To…" becomes
    // "Save To: Captures…". The first match wins, so the prefix must be long enough to tell items
    // apart: "Capture" alone would find Capture Area.
    QAction* item(const char* prefix)
    {
        for (QAction* a : menu->actions())
            if (a->text().startsWith(QString::fromUtf8(prefix)))
                return a;
        ADD_FAILURE() << "no item " << prefix;
        return nullptr;
    }
    // Emits the signal Qt sends just before a menu pops up, so the refresh runs without a window
    // being shown.
    void open() { menu->aboutToShow(); }
    QMenu* menu = nullptr;
    std::map<QString, QAction*> byTitle;
};

TEST_F(StatusMenu, HasTheTwentyItemsInOrder)
{
    QStringList titles;
    // Separators count as items here: 16 commands and 4 separators make the twenty.
    for (QAction* a : menu->actions())
        titles << (a->isSeparator() ? QStringLiteral("-") : a->text());
    // Read without open(), so Save To… does not yet carry the "not set" that it shows once the
    // menu has been refreshed.
    const QStringList expected = {
        "Capture Area", "Capture Window", "Capture Full Screen", "Capture Scrolling", "Full Screen After 5 Seconds", "-",
        "Clipboard Only (No File)", "Also Copy to Clipboard (Ctrl+V)", "Open After Saving", "Shadow on Window Captures",
        "-", "Save To\u2026", "Show Captures Folder in File Manager", "Recent Captures\u2026", "-", "Launch at Login",
        "Instructions", "About Quorvel", "-", "Quit Quorvel"};
    EXPECT_EQ(titles, expected);
    EXPECT_EQ(item("Capture Area")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+1")));
    EXPECT_EQ(item("Capture Scrolling")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+4")));
    EXPECT_EQ(item("Quit")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    EXPECT_EQ(p.statusItem.toolTip, QStringLiteral("Quorvel \u2014 Screenshots"));
}

TEST_F(StatusMenu, FreshStartShowsTheDefaults)
{
    open();
    EXPECT_FALSE(item("Clipboard Only")->isChecked());
    // With nothing stored, Also Copy and Shadow are on, while Clipboard Only and Open After are
    // off.
    EXPECT_TRUE(item("Also Copy")->isChecked());
    EXPECT_FALSE(item("Open After")->isChecked());
    EXPECT_TRUE(item("Shadow")->isChecked());
    EXPECT_EQ(item("Save To")->text(), QStringLiteral("Save To: not set\u2026"));
    EXPECT_FALSE(item("Launch at Login")->isChecked());
}

TEST_F(StatusMenu, ClipboardOnlyGreysOutButKeepsChecks)
{
    // This key belongs to Clipboard Only. Also Copy has its own key, alsoCopyToClipboard, which is
    // left unset here, so its check mark comes from its default of true.
    p.defaults.setBool("copyToClipboard", true);
    p.defaults.setBool("openAfterCapture", true);
    open();
    EXPECT_FALSE(item("Also Copy")->isEnabled());
    EXPECT_TRUE(item("Also Copy")->isChecked());
    EXPECT_FALSE(item("Open After")->isEnabled());
    EXPECT_TRUE(item("Open After")->isChecked());
}

TEST_F(StatusMenu, FolderTitleFollowsTheFolder)
{
    const QString folder = chooseFolder(QStringLiteral("Captures"));
    open();
    EXPECT_EQ(item("Save To")->text(), QStringLiteral("Save To: Captures\u2026"));
    QDir().rename(folder, QDir(p.paths.trash).filePath(QStringLiteral("Captures")));
    // The stored bookmark is replaced by one for the folder's new place, so it is lying in the
    // trash, not a stale path, that turns the title back to "not set".
    p.defaults.set(SaveLocationStore::bookmarkKey,
                   *p.bookmarks.create(QDir(p.paths.trash).filePath(QStringLiteral("Captures"))));
    open();
    EXPECT_EQ(item("Save To")->text(), QStringLiteral("Save To: not set\u2026"));
}

struct SwitchCase {
    const char* item;
    const char* key;
    // What the first click stores on a fresh start: the opposite of the default, so false for the
    // two switches that start out on.
    bool firstStored;
};

class StatusMenuSwitch : public StatusMenu, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(StatusMenuSwitch, StoresTheOppositeEachTime)
{
    const SwitchCase& c = GetParam();
    item(c.item)->trigger();
    // Compares the stored object itself, so a key that was never written does not pass for false.
    EXPECT_EQ(p.defaults.object(c.key), std::optional<DefaultsValue>(c.firstStored));
    item(c.item)->trigger();
    EXPECT_EQ(p.defaults.object(c.key), std::optional<DefaultsValue>(!c.firstStored));
    // The check mark is only compared after a refresh; two clicks have brought the switch back to
    // its default.
    open();
    EXPECT_EQ(item(c.item)->isChecked(), !c.firstStored);
}

INSTANTIATE_TEST_SUITE_P(Switches, StatusMenuSwitch,
                         ::testing::Values(SwitchCase{"Clipboard Only", "copyToClipboard", true},
                                           SwitchCase{"Also Copy", "alsoCopyToClipboard", false},
                                           SwitchCase{"Open After", "openAfterCapture", true},
                                           SwitchCase{"Shadow", "windowShadow", false}));

// One value is stored under three keys and read in two ways: plainly through boolValue, and
// through the app's own readers, whose default is true.
struct WrongTypeCase {
    DefaultsValue stored;
    bool plainRead;   // copyToClipboard
    bool trueDefault; // alsoCopyToClipboard
};

class StatusMenuWrongType : public StatusMenu, public ::testing::WithParamInterface<WrongTypeCase> {};

TEST_P(StatusMenuWrongType, ReadsAsTheRulesSay)
{
    const WrongTypeCase& c = GetParam();
    p.defaults.set("copyToClipboard", c.stored);
    p.defaults.set("alsoCopyToClipboard", c.stored);
    p.defaults.set("windowShadow", c.stored);
    EXPECT_EQ(p.defaults.boolValue("copyToClipboard"), c.plainRead);
    EXPECT_EQ(app->alsoCopyToClipboard(), c.trueDefault);
    EXPECT_EQ(app->windowShadow(), c.trueDefault);
}

// A plain read takes 1.0 and "YES" as true, and 0.0, "no" and raw bytes as false. The readers that
// default to true give false only for a stored bool false, so 0.0 and "no" leave those switches
// on.
INSTANTIATE_TEST_SUITE_P(Values, StatusMenuWrongType,
                         ::testing::Values(WrongTypeCase{DefaultsValue(false), false, false},
                                           WrongTypeCase{DefaultsValue(0.0), false, true},
                                           WrongTypeCase{DefaultsValue(1.0), true, true},
                                           WrongTypeCase{DefaultsValue(std::string("YES")), true, true},
                                           WrongTypeCase{DefaultsValue(std::string("no")), false, true},
                                           WrongTypeCase{DefaultsValue(QByteArray("x")), false, true}));

TEST_F(StatusMenu, RevealWithoutFolderChoosesOneFirst)
{
    // No answer stands for a cancelled chooser. The revealed list compared further down holds one
    // folder, which also proves that this first attempt revealed nothing.
    p.panels.answer = std::nullopt;
    item("Show Captures")->trigger();
    EXPECT_TRUE(p.alerts.shown.empty()) << "a cancelled chooser: nothing";
    const QString folder = tmp.filePath(QStringLiteral("Chosen"));
    QDir().mkpath(folder);
    p.panels.answer = folder;
    // A single click both chooses the folder and shows it.
    item("Show Captures")->trigger();
    EXPECT_EQ(p.workspace.revealed, QStringList{folder});
    // Each start of access to the folder must be matched by a stop, or the access would stay open
    // after the command.
    EXPECT_EQ(p.bookmarks.starts, p.bookmarks.stops);

    // Chosen again, yet access is refused: the alert.
    p.bookmarks.refused.insert(folder);
    // The folder is already stored, so no chooser comes first and the refusal itself has to be
    // reported.
    item("Show Captures")->trigger();
    ASSERT_EQ(alertTitles(), QStringList{QStringLiteral("Could Not Access the Save Folder")});
    EXPECT_EQ(p.alerts.shown[0].informativeText, QStringLiteral("Use \"Save To\u2026\" to choose the folder again."));
}

TEST_F(StatusMenu, InstructionsAndAbout)
{
    item("Instructions")->trigger();
    item("About")->trigger();
    ASSERT_EQ(alertTitles(), (QStringList{QStringLiteral("Instructions"), QStringLiteral("Quorvel 2.1")}));
    const QStringList lines = p.alerts.shown[0].informativeText.split(QLatin1Char('\n'));
    // An ASSERT, because the indexes below go up to 13 and would run past the end of a shorter
    // text.
    ASSERT_EQ(lines.size(), 14);
    EXPECT_EQ(lines[1], QStringLiteral("Ctrl+Shift+1 \u2014 capture an area (drag with the mouse)"));
    EXPECT_TRUE(lines[8].isEmpty());
    EXPECT_EQ(lines[13], QStringLiteral("program stay inert; rebind them in your desktop's settings."));
    const QStringList about = p.alerts.shown[1].informativeText.split(QLatin1Char('\n'));
    ASSERT_EQ(about.size(), 2);
    EXPECT_EQ(about[1], QStringLiteral("Built on Qt, for X11 and Wayland desktops."));
}

TEST_F(StatusMenu, HistoryWithoutAStoreIsUnavailable)
{
    // Set before another app is built, since the fixture's own app was launched in SetUp before
    // this change.
    p.paths.supportAvailable = false;
    AppDelegate withoutHistory(p.platform);
    EXPECT_EQ(withoutHistory.history(), nullptr);
    withoutHistory.showHistory();
    ASSERT_EQ(alertTitles(), QStringList{QStringLiteral("History Unavailable")});
    EXPECT_EQ(p.alerts.shown[0].informativeText, QStringLiteral("Quorvel could not open its own storage folder."));
}

TEST_F(StatusMenu, CaptureItemsReachTheirFlows)
{
    item("Capture Full Screen")->trigger();
    // The flow runs on the queue, so its request is looked for after half a virtual second.
    p.mainQueue.advance(0.5);
    EXPECT_EQ(p.capture.requests.size(), 1u);
}

// Where the program cannot hold shortcuts (Wayland), the first start says how
// to bind them, once; the Instructions say the same.
TEST(DesktopShortcuts, ExplainedOnceWhereTheProgramCannotHoldThem)
{
    struct Case {
        bool globalHotKeys;
        bool trayShown;
        bool noticeExpected;
    };
    for (const Case c : {Case{true, true, false}, Case{false, true, true}, Case{false, false, true}}) {
        test::FakePlatform p;
        p.capture.caps.globalHotKeys = c.globalHotKeys;
        p.statusItem.trayShown = c.trayShown;
        if (!c.globalHotKeys) // no shortcuts portal either: the desktop holds none for us
            p.hotKeys.refusedKeys = {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4};
        // Both starts share one platform and its stored defaults, so a notice repeated by the
        // second start would make the count 2.
        for (int start = 0; start < 2; ++start) {
            AppDelegate app(p.platform);
            app.applicationDidFinishLaunching();
            p.mainQueue.advance(1);
        }
        std::vector<Alert> notices;
        // Picks the notice out by title, because other alerts, such as the login question, land in
        // the same list.
        for (const Alert& a : p.alerts.shown)
            if (a.messageText == QStringLiteral("Shortcuts on This Desktop"))
                notices.push_back(a);
        // Stops here on a wrong count, since notices[0] is read below.
        ASSERT_EQ(notices.size(), c.noticeExpected ? 1u : 0u) << c.globalHotKeys << c.trayShown;
        if (!c.noticeExpected)
            continue;
        EXPECT_TRUE(notices[0].informativeText.contains(QStringLiteral("Ctrl+Shift+3 \u2014 quorvel full")));
        // The sentence about the missing tray appears exactly when no tray is shown; the list of
        // commands appears either way.
        EXPECT_EQ(notices[0].informativeText.contains(QStringLiteral("No tray shows Quorvel's icon")), !c.trayShown);
    }
    // A shortcuts portal that took the keys: nothing to bind by hand.
    test::FakePlatform held;
    // The same missing capability as above, but refusedKeys stays empty, so the keys can be
    // registered and no notice is due.
    held.capture.caps.globalHotKeys = false;
    AppDelegate app(held.platform);
    app.applicationDidFinishLaunching();
    held.mainQueue.advance(1);
    for (const Alert& a : held.alerts.shown)
        EXPECT_NE(a.messageText, QStringLiteral("Shortcuts on This Desktop"));
    // With true the text gives commands to bind, such as quorvel area, and leaves out the part
    // about X11.
    const QString instructions = StatusMenuController::instructionsText(true);
    EXPECT_TRUE(instructions.startsWith(QStringLiteral("Shortcuts, once bound in your desktop's settings:")));
    EXPECT_TRUE(instructions.contains(QStringLiteral("Ctrl+Shift+1 \u2014 quorvel area")));
    EXPECT_FALSE(instructions.contains(QStringLiteral("On X11")));
}
