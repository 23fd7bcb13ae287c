// The desktop's own tools: each handover ends in one outcome that says what
// the tool did, missing, finding no program, failing or succeeding; revealing
// without a file manager opens the folder itself. Outcomes come from the
// tool's exit, never by waiting for it.
#include "platform/xdg/DesktopWorkspace.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

using namespace quorvel;

namespace {
// Names the Workspace method a table row exercises; the switch in TellsWhatTheToolDid makes the
// call.
enum class Call { openFile, revealFolder, revealItems, openWith, email, openUrl };

// Both markers are negative, so they can't be mistaken for an exit status, which runs from 0 to
// 255.
constexpr int kMissing = -1;
constexpr int kCannotStart = -2;

struct HandoverCase {
    const char* name;
    const char* tool;
    int toolExit; // or kMissing, kCannotStart
    Call call;
    const char* target;  // %1 is the test's folder
    const char* failure; // a part of the error; nullptr: success
    const char* handed;  // the tool's arguments, %1 the folder; nullptr: the tool is not run
};
// GoogleTest finds this overload by the argument's type and prints the row's name where it would
// otherwise dump the struct's bytes.
void PrintTo(const HandoverCase& c, std::ostream* os) { *os << c.name; }

// PATH holds only a folder of our own, and no session bus answers, so that
// no file manager or portal of the machine is reached; both are restored afterwards.
class DesktopWorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        QDir(dir_.path()).mkpath(QStringLiteral("bin"));
        QDir(dir_.path()).mkpath(QStringLiteral("Captures"));
        QFile shot(dir_.filePath(QStringLiteral("Captures/shot.png")));
        ASSERT_TRUE(shot.open(QIODevice::WriteOnly));
        // Read before the two lines below overwrite them; TearDown puts them back in the same
        // order, PATH first.
        saved_ = {qgetenv("PATH"), qgetenv("DBUS_SESSION_BUS_ADDRESS")};
        // The new PATH replaces the old one entirely, so a tool exists for the code under test
        // only if install put it there. Scripts must name other programs by their full path.
        qputenv("PATH", QFile::encodeName(dir_.filePath(QStringLiteral("bin"))));
        // Nothing listens at this socket path, so connecting to the bus fails at once.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(dir_.filePath(QStringLiteral("no-bus"))));
    }
    void TearDown() override
    {
        qputenv("PATH", saved_.first);
        qputenv("DBUS_SESSION_BUS_ADDRESS", saved_.second);
    }

    QString tool(const char* name) const { return dir_.filePath(QStringLiteral("bin/") + QLatin1String(name)); }

    // A tool that writes down its arguments, then runs `then`.
    void install(const char* name, const QByteArray& then, const QByteArray& interpreter = "/bin/sh")
    {
        QFile f(tool(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // printf repeats its format for each argument, so "--attach" and a path are logged as one
        // line with spaces between. $0 is the script's own path, which puts the log next to it, as
        // bin/xdg-open.log for example.
        f.write("#!" + interpreter + "\nprintf '%s ' \"$@\" > \"$0.log\"\n" + then + "\n");
        // Closing writes out the buffered script and must come before any run: Linux refuses to
        // execute a file that is still open for writing.
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString handedTo(const char* name) const
    {
        // A missing log means the tool never ran. The empty string returned then equals the
        // QString() expected by rows whose handed is nullptr.
        QFile log(tool(name) + QStringLiteral(".log"));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).trimmed();
    }

    // Runs the handover and the event loop until its outcome, which comes once.
    std::optional<Status> outcomeOf(const std::function<void(Workspace::Outcome)>& start)
    {
        std::optional<Status> outcome;
        int outcomes = 0;
        QEventLoop loop;
        start([&](const Status& s) {
            outcome = s;
            ++outcomes;
            loop.quit();
        });
        // The outcome may come before start returns. quit does nothing on a loop that isn't
        // running yet, so entering exec after that would wait out the whole timer.
        if (!outcome) {
            QTimer::singleShot(20000, &loop, &QEventLoop::quit); // a safety net for a hung tool
            loop.exec();
        }
        // None at all is let through here; callers see it as an empty optional and assert on it
        // themselves.
        EXPECT_LE(outcomes, 1);
        return outcome;
    }

    // Removes the folder with its scripts, logs and captures when the test object is destroyed.
    QTemporaryDir dir_;
    std::pair<QByteArray, QByteArray> saved_;
};

class DesktopHandover : public DesktopWorkspaceTest, public ::testing::WithParamInterface<HandoverCase> {};
} // namespace

TEST_P(DesktopHandover, TellsWhatTheToolDid)
{
    const HandoverCase& c = GetParam();
    // Here the tool is found on PATH and is executable, but its interpreter doesn't exist, so
    // starting it fails. That is a different case from kMissing, where nothing is installed.
    if (c.toolExit == kCannotStart)
        install(c.tool, "", "/nonexistent/interpreter");
    else if (c.toolExit != kMissing)
        install(c.tool, "exit " + QByteArray::number(c.toolExit));
    // The web and scheme addresses have no %1; arg leaves them as they are, with no more than a
    // warning from Qt.
    const QString target = QString::fromLatin1(c.target).arg(dir_.path());
    DesktopWorkspace workspace;
    const std::optional<Status> outcome = outcomeOf([&](Workspace::Outcome done) {
        switch (c.call) {
        case Call::openFile: return workspace.openFile(target, std::move(done));
        case Call::revealFolder: return workspace.revealInFileViewer(target, std::move(done));
        case Call::revealItems:
            // The second path names no existing file. Both share a folder, and the row expects
            // that folder to be handed over once, not once per file.
            return workspace.revealItemsInFileViewer({target, target + QStringLiteral(".other.png")}, std::move(done));
        case Call::openWith: return workspace.openWith(target, std::move(done));
        case Call::email: return workspace.emailFile(target, std::move(done));
        case Call::openUrl: return workspace.openUrl(target, std::move(done));
        }
    });
    ASSERT_TRUE(outcome) << "no outcome";
    if (c.failure) {
        ASSERT_FALSE(*outcome);
        EXPECT_NE(outcome->error().description.find(c.failure), std::string::npos) << outcome->error().description;
    } else {
        EXPECT_TRUE(*outcome) << outcome->error().description;
    }
    // Checked for failures as well: a tool that ended with 3 or 4 must still have been given the
    // right arguments, and a refused address must not have reached it.
    EXPECT_EQ(handedTo(c.tool), c.handed ? QString::fromLatin1(c.handed).arg(dir_.path()) : QString());
}

// Status 3 must be told as a missing program, with advice on what to install, while 4 is reported
// with its number. The addressOfAnotherSystem row installs a tool that would succeed, yet expects
// an error and no log, so the refusal has to come before the tool is started. Without a file
// manager or portal, revealItems and openWith hand over %1/Captures, the folder holding the file,
// not the file.
INSTANTIATE_TEST_SUITE_P(
    Tools, DesktopHandover,
    ::testing::Values(
        HandoverCase{"openWithoutXdgOpen", "xdg-open", kMissing, Call::openFile, "%1/Captures/shot.png",
                     "No program is set to open folders or images. Install xdg-utils", nullptr},
        HandoverCase{"openFindingNoProgram", "xdg-open", 3, Call::openFile, "%1/Captures/shot.png",
                     "No program is set to open folders or images. Install a file manager", "%1/Captures/shot.png"},
        HandoverCase{"openFailing", "xdg-open", 4, Call::openFile, "%1/Captures/shot.png",
                     "could not open it (xdg-open ended with status 4)", "%1/Captures/shot.png"},
        HandoverCase{"openerThatCannotStart", "xdg-open", kCannotStart, Call::openFile, "%1/Captures/shot.png",
                     "xdg-open could not be started", nullptr},
        HandoverCase{"revealWithoutFileManager", "xdg-open", 0, Call::revealFolder, "%1/Captures", nullptr,
                     "%1/Captures"},
        HandoverCase{"revealFindingNoProgram", "xdg-open", 3, Call::revealFolder, "%1/Captures",
                     "No program is set to open folders or images", "%1/Captures"},
        HandoverCase{"revealItemsWithoutFileManager", "xdg-open", 0, Call::revealItems, "%1/Captures/shot.png",
                     nullptr, "%1/Captures"},
        HandoverCase{"openWithWithoutPortal", "xdg-open", 0, Call::openWith, "%1/Captures/shot.png", nullptr,
                     "%1/Captures"},
        HandoverCase{"openWithWithoutXdgOpen", "xdg-open", kMissing, Call::openWith, "%1/Captures/shot.png",
                     "Install xdg-utils", nullptr},
        HandoverCase{"emailWithoutXdgEmail", "xdg-email", kMissing, Call::email, "%1/Captures/shot.png",
                     "No e-mail program is set. Install xdg-utils", nullptr},
        HandoverCase{"emailFindingNoProgram", "xdg-email", 3, Call::email, "%1/Captures/shot.png",
                     "No e-mail program is set. Install an e-mail program", "--attach %1/Captures/shot.png"},
        HandoverCase{"emailStarted", "xdg-email", 0, Call::email, "%1/Captures/shot.png", nullptr,
                     "--attach %1/Captures/shot.png"},
        HandoverCase{"addressOfAnotherSystem", "xdg-open", 0, Call::openUrl,
                     "x-no-such-scheme:settings", "has no program for the address",
                     nullptr},
        HandoverCase{"webAddress", "xdg-open", 0, Call::openUrl, "https://example.org/page?q=1", nullptr,
                     "https://example.org/page?q=1"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(DesktopWorkspaceTest, TheOutcomeWaitsForTheToolWithoutHoldingTheCallerUp)
{
    // The tool ends only once the test, after the call has returned, says so.
    const QString gate = dir_.filePath(QStringLiteral("gate"));
    // The loop calls /bin/sleep by its full path because PATH holds nothing but the test's own
    // folder. Ending with 3 makes the true result a failure, which can't be confused with an early
    // report of success.
    install("xdg-open", "while [ ! -e '" + QFile::encodeName(gate) + "' ]; do /bin/sleep 0.01; done; exit 3");
    DesktopWorkspace workspace;
    bool returned = false;
    const std::optional<Status> outcome = outcomeOf([&](Workspace::Outcome done) {
        workspace.openFile(dir_.filePath(QStringLiteral("Captures/shot.png")), std::move(done));
        // Set inside start, before outcomeOf runs its event loop. If openFile waited for the tool,
        // this line would not be reached and the gate below would never open.
        returned = true;
        // Opening for writing creates the empty file that the script looks for.
        QFile(gate).open(QIODevice::WriteOnly);
    });
    EXPECT_TRUE(returned);
    ASSERT_TRUE(outcome);
    // An outcome given at launch could not know of exit status 3 and would have read as success.
    ASSERT_FALSE(*outcome) << "the tool's exit status was not waited for";
}
