// When the program a command hands something to is missing or fails, the
// command says so in one alert instead of doing nothing, whether the failure
// is known at once or only when the program has ended.
#include "support/AppFixture.h"

#include "core/Preferences.h"
#include "markup/MarkupEditorController.h"

#include <QAction>
#include <QMenu>

using namespace quorvel;

namespace {
const Error kNoProgram{"No program is set to open folders or images."};

enum class Command { openAfterSaving, showCapturesFolder, shareEmail, shareOpenWith, shareShowInFileManager };

struct OpenerCase {
    const char* name;
    Command command;
    const char* title;
    QStringList test::FakeWorkspace::*handed; // what the command gives the program
    int handedAtOnce;                         // a failure known at once stops further attempts
    int handedLater;                          // one known later comes after all were handed over
};
void PrintTo(const OpenerCase& c, std::ostream* os) { *os << c.name; }

void trigger(const QList<QAction*>& actions, const QString& prefix)
{
    for (QAction* a : actions)
        if (a->text().startsWith(prefix))
            return a->trigger();
    ADD_FAILURE() << "no menu item " << prefix.toStdString();
}
} // namespace

class NoOpener : public test::AppFixture, public ::testing::WithParamInterface<std::tuple<OpenerCase, bool>> {
protected:
    const OpenerCase& row() const { return std::get<0>(GetParam()); }
    bool endsLater() const { return std::get<1>(GetParam()); }

    void run(Command command)
    {
        p.workspace.programsEndLater = endsLater();
        switch (command) {
        case Command::openAfterSaving: {
            p.defaults.setBool("openAfterCapture", true);
            std::vector<ScaledImage> images;
            for (int i = 0; i < 3; ++i)
                images.push_back({Image::create(8 + i, 8), 1.0, nullptr});
            app->deliver(images);
            p.mainQueue.drain(); // files are written on the workers
            break;
        }
        case Command::showCapturesFolder:
            p.defaults.setBool(Preferences::didAskLaunchAtLogin.key, true); // no first-launch question
            app->applicationDidFinishLaunching();
            p.mainQueue.drain(); // what the launch left to the workers
            trigger(p.statusItem.menu->actions(), QStringLiteral("Show Captures Folder"));
            break;
        case Command::shareEmail:
        case Command::shareOpenWith:
        case Command::shareShowInFileManager: {
            p.workspace.emailAvailable = true;
            // The editor is closed before a program that ends later has reported.
            MarkupEditorController editor(p.platform, app->saveLocation(), {Image::create(8, 8), 1.0, nullptr}, {});
            editor.shareAction(false);
            p.mainQueue.drain(); // the share file is encoded on the workers
            QMenu* menu = editor.shareMenu();
            ASSERT_NE(menu, nullptr);
            trigger(menu->actions(), command == Command::shareEmail      ? QStringLiteral("Email")
                                     : command == Command::shareOpenWith ? QStringLiteral("Open With")
                                                                         : QStringLiteral("Show in File Manager"));
            break;
        }
        }
    }
};

TEST_P(NoOpener, SaysSoInOneAlert)
{
    const OpenerCase& c = row();
    chooseFolder();
    p.workspace.noProgram = kNoProgram;
    run(c.command);
    if (endsLater()) {
        EXPECT_TRUE(p.alerts.shown.empty()) << "an alert before the program has ended";
        p.workspace.finishPrograms();
    }
    ASSERT_EQ(alertTitles(), QStringList{QString::fromUtf8(c.title)});
    EXPECT_EQ(p.alerts.shown[0].informativeText, QString::fromStdString(kNoProgram.description));
    EXPECT_GE(p.workspace.activations, 1) << "the alert is brought to the front";
    EXPECT_EQ((p.workspace.*c.handed).size(), endsLater() ? c.handedLater : c.handedAtOnce);
    EXPECT_EQ(p.bookmarks.starts, p.bookmarks.stops) << "the folder's access is closed after the alert too";
}

TEST_P(NoOpener, SaysNothingWhenAProgramTakesIt)
{
    chooseFolder();
    run(row().command);
    p.workspace.finishPrograms();
    EXPECT_TRUE(p.alerts.shown.empty());
    EXPECT_EQ(p.bookmarks.starts, p.bookmarks.stops);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, NoOpener,
    ::testing::Combine(
        ::testing::Values(
            OpenerCase{"openAfterSaving", Command::openAfterSaving, "Could Not Open the Screenshot",
                       &test::FakeWorkspace::opened, 1, 3},
            OpenerCase{"showCapturesFolder", Command::showCapturesFolder, "Could Not Show the Captures Folder",
                       &test::FakeWorkspace::revealed, 1, 1},
            OpenerCase{"shareEmail", Command::shareEmail, "Could Not Email the File", &test::FakeWorkspace::emailed, 1,
                       1},
            OpenerCase{"shareOpenWith", Command::shareOpenWith, "Could Not Open the File",
                       &test::FakeWorkspace::openedWith, 1, 1},
            OpenerCase{"shareShowInFileManager", Command::shareShowInFileManager, "Could Not Show the File",
                       &test::FakeWorkspace::revealed, 1, 1}),
        ::testing::Bool()),
    [](const auto& row) {
        return std::string(std::get<0>(row.param).name) + (std::get<1>(row.param) ? "_endingLater" : "_atOnce");
    });
