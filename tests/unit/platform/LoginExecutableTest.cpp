// Which program the login entry starts: the installed command when this is it.
#include "platform/linux/LinuxPlatform.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {
// PATH holds one folder, restored when the test ends.
class LoginExecutableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // PATH is changed for the whole process, so the old value is kept here for TearDown to put
        // back.
        savedPath_ = qgetenv("PATH");
        QDir(dir_.path()).mkpath(QStringLiteral("bin"));
        QDir(dir_.path()).mkpath(QStringLiteral("opt"));
        // Only bin is searched. A program made in opt stands for a copy that exists but is not on
        // PATH.
        qputenv("PATH", QFile::encodeName(path("bin")));
    }
    void TearDown() override { qputenv("PATH", savedPath_); }

    QString path(const QString& name) const { return dir_.filePath(name); }
    // An executable file standing in for the program.
    QString program(const QString& name) const
    {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        f.close();
        // A search of PATH counts only files that may be executed, so the owner's execute bit has
        // to be set.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path(name);
    }

    QTemporaryDir dir_;
    QByteArray savedPath_;
};
} // namespace

TEST_F(LoginExecutableTest, InstalledCopyOnPathIsNamedAsFoundThere)
{
    const QString installed = program(QStringLiteral("bin/quorvel"));
    EXPECT_EQ(LinuxPlatform::loginExecutable(installed), installed);
}

TEST_F(LoginExecutableTest, SymlinkOnPathIsNamedInsteadOfItsTarget)
{
    const QString real = program(QStringLiteral("opt/quorvel"));
    ASSERT_TRUE(QFile::link(real, path(QStringLiteral("bin/quorvel"))));
    // The argument is the file in opt, the answer the link in bin: the two must be recognised as
    // one file, yet the link's own path is what comes back.
    EXPECT_EQ(LinuxPlatform::loginExecutable(real), path(QStringLiteral("bin/quorvel")));
}

TEST_F(LoginExecutableTest, BuildTreeBinaryNamesItselfWhenPathHasAnotherOrNone)
{
    const QString built = program(QStringLiteral("opt/quorvel"));
    EXPECT_EQ(LinuxPlatform::loginExecutable(built), built) << "no quorvel on PATH";
    // This file has the same name and bytes as the one in opt, so only the identity of the file
    // can tell them apart.
    program(QStringLiteral("bin/quorvel"));
    EXPECT_EQ(LinuxPlatform::loginExecutable(built), built) << "another quorvel is installed";
}
