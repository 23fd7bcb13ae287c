// Without a program to open files or folders, each command that opens one
// says so in one alert instead of doing nothing.
#include "support/AppFixture.h"

#include <QAction>
#include <QMenu>

using namespace quorvel;

namespace {
const Error kNoProgram{"No program is set to open folders or images."};

enum class Command { openAfterSaving, showCapturesFolder };

struct OpenerCase {
    const char* name;
    Command command;
    const char* title;
    int opened; // files or folders handed to the default program
    int revealed;
};
} // namespace

class NoOpener : public test::AppFixture, public ::testing::WithParamInterface<OpenerCase> {
protected:
    void trigger(const QString& prefix)
    {
        for (QAction* a : p.statusItem.menu->actions())
            if (a->text().startsWith(prefix))
                return a->trigger();
        ADD_FAILURE() << "no menu item " << prefix.toStdString();
    }
    void run(Command command)
    {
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
            app->applicationDidFinishLaunching();
            trigger(QStringLiteral("Show Captures Folder"));
            break;
        }
    }
};

TEST_P(NoOpener, SaysSoInOneAlert)
{
    const OpenerCase& c = GetParam();
    chooseFolder();
    p.workspace.noProgram = kNoProgram;
    run(c.command);
    ASSERT_EQ(alertTitles(), QStringList{QString::fromUtf8(c.title)});
    EXPECT_EQ(p.alerts.shown[0].informativeText, QString::fromStdString(kNoProgram.description));
    EXPECT_GE(p.workspace.activations, 1) << "the alert is brought to the front";
    EXPECT_EQ(p.workspace.opened.size(), c.opened) << "no further attempt after the first failure";
    EXPECT_EQ(p.workspace.revealed.size(), c.revealed);
    EXPECT_EQ(p.bookmarks.starts, p.bookmarks.stops) << "the folder's access is closed after the alert too";
}

TEST_P(NoOpener, SaysNothingWhenAProgramOpensIt)
{
    chooseFolder();
    run(GetParam().command);
    EXPECT_TRUE(p.alerts.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Commands, NoOpener,
    ::testing::Values(OpenerCase{"openAfterSaving", Command::openAfterSaving, "Could Not Open the Screenshot", 1, 0},
                      OpenerCase{"showCapturesFolder", Command::showCapturesFolder,
                                 "Could Not Show the Captures Folder", 0, 1}),
    [](const auto& row) { return std::string(row.param.name); });
