// The desktop's own openers: a missing xdg-open is reported, and revealing a
// folder without a file manager opens that folder, not its parent.
#include "platform/xdg/DesktopWorkspace.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {
// PATH holds only a folder of our own, and no session bus answers, so that
// no file manager of the machine is reached; both are restored afterwards.
class DesktopWorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        QDir(dir_.path()).mkpath(QStringLiteral("bin"));
        QDir(dir_.path()).mkpath(QStringLiteral("Captures"));
        saved_ = {qgetenv("PATH"), qgetenv("DBUS_SESSION_BUS_ADDRESS")};
        qputenv("PATH", QFile::encodeName(dir_.filePath(QStringLiteral("bin"))));
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(dir_.filePath(QStringLiteral("no-bus"))));
    }
    void TearDown() override
    {
        qputenv("PATH", saved_.first);
        qputenv("DBUS_SESSION_BUS_ADDRESS", saved_.second);
    }

    // An xdg-open that writes down what it was asked to open.
    void installRecordingOpener()
    {
        QFile f(dir_.filePath(QStringLiteral("bin/xdg-open")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nprintf '%s\\n' \"$1\" > \"$0.tmp\" && /bin/mv \"$0.tmp\" \"$0.log\"\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString openedWith()
    {
        QFile log(dir_.filePath(QStringLiteral("bin/xdg-open.log")));
        const QDeadlineTimer deadline(10000);
        while (!log.exists() && !deadline.hasExpired())
            QThread::msleep(20);
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).trimmed();
    }

    QTemporaryDir dir_;
    std::pair<QByteArray, QByteArray> saved_;
};
} // namespace

TEST_F(DesktopWorkspaceTest, ReportsAMissingOpenerThenOpensTheFolderItself)
{
    DesktopWorkspace workspace;
    const QString folder = dir_.filePath(QStringLiteral("Captures"));

    const Status file = workspace.openFile(folder + QStringLiteral("/shot.png"));
    ASSERT_FALSE(file);
    EXPECT_NE(file.error().description.find("No program is set to open folders or images"), std::string::npos);
    const Status reveal = workspace.revealInFileViewer(folder);
    ASSERT_FALSE(reveal) << "no file manager and no xdg-open";
    EXPECT_EQ(reveal.error().description, file.error().description);

    installRecordingOpener();
    ASSERT_TRUE(workspace.revealInFileViewer(folder));
    EXPECT_EQ(openedWith().toStdString(), folder.toStdString()) << "the folder itself, not its parent";
}
