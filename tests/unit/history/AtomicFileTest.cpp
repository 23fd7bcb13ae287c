/*
 * Checks two ways of writing a file so that its name shows either the complete contents or nothing
 * new: in one call, or in pieces with a commit at the end. Both use a hidden temporary until the
 * contents are complete. The tests list directories with hidden entries included, so a temporary
 * left behind is noticed.
 */
#include "core/AtomicFile.h"
#include "core/StreamedFile.h"

#include "unit/history/ScratchMount.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace quorvel;

namespace {
QStringList everything(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}
} // namespace

TEST(AtomicFile, WritesTheBytesAndLeavesNothingElse)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Screenshot 2026-03-05 at 14.07.09.042.png"));
    // Several of the pieces it is written in, and a part piece; no two alike.
    QByteArray bytes((5 << 19) + 7, Qt::Uninitialized);
    // The pattern repeats after 251 bytes, which divides no power of two, so swapped or repeated
    // pieces of such a size would show.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 31 % 251);
    ASSERT_TRUE(AtomicFile::write(bytes, path));
    ASSERT_TRUE(AtomicFile::write(bytes + "more", path)) << "an existing file is replaced";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytes + "more");
    EXPECT_EQ(everything(dir.path()), QStringList{QFileInfo(path).fileName()});
    // The umask can be read only by setting it, so it is put back at once. With 022 the expected
    // mode is 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st{};
    ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask) << "an ordinary file's mode, not the temporary's 0600";
}

// The mode is the umask's of the moment of each write; the umask is never
// set, since other threads create files meanwhile.
TEST(AtomicFile, EachFileTakesTheUmaskOfItsWrite)
{
    QTemporaryDir dir;
    const mode_t before = ::umask(022);
    for (const mode_t mask : {mode_t(077), mode_t(027), mode_t(002)}) {
        ::umask(mask);
        // Three octal digits name the file, such as 077.png, so no case replaces the file of
        // another.
        const QString path = dir.filePath(QStringLiteral("%1.png").arg(mask, 3, 8, QLatin1Char('0')));
        ASSERT_TRUE(AtomicFile::write(QByteArray("png"), path));
        struct stat st{};
        ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &st), 0);
        // The three masks give 0600, 0640 and 0664.
        EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask) << "umask " << std::oct << mask;
        EXPECT_EQ(::umask(mask), mask) << "the write left the umask as it was";
    }
    ::umask(before);
}

// The reason of each failure is the operating system's, and nothing is left.
TEST(AtomicFile, AFailureTellsTheReasonAndLeavesNothing)
{
    test::ScratchMount full;
    test::ScratchMount readOnly;
    if (!full.ok() || !readOnly.ok())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    ASSERT_TRUE(readOnly.makeReadOnly());
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("taken.png"))));
    struct Case {
        QString folder;
        QString name;
        const char* reason;
    } cases[] = {
        {full.path(), QStringLiteral("big.png"), "No space left on device"},
        {readOnly.path(), QStringLiteral("x.png"), "Read-only file system"},
        {dir.path(), QStringLiteral("taken.png"), "Is a directory"},
        {dir.filePath(QStringLiteral("no/such")), QStringLiteral("x.png"), "No such file or directory"},
    };
    for (const Case& c : cases) {
        // Compared with the state before and not with an empty list, since taken.png is there from
        // the start.
        const QStringList before = everything(c.folder);
        // 200 KiB has to be more than the first mount can hold; the other cases fail whatever the
        // size.
        const Status s = AtomicFile::write(QByteArray(200 * 1024, 'x'), QDir(c.folder).filePath(c.name));
        ASSERT_FALSE(s) << c.reason;
        EXPECT_NE(s.error().description.find(c.reason), std::string::npos) << s.error().description;
        EXPECT_NE(s.error().description.find(c.name.toStdString()), std::string::npos) << s.error().description;
        EXPECT_EQ(everything(c.folder), before) << c.reason;
    }
}

TEST(AtomicFile, TemporaryNamesAreHiddenAndRecognised)
{
    EXPECT_EQ(AtomicFile::temporaryPattern(QStringLiteral("Screenshot a.png")), QStringLiteral(".Screenshot a.png.XXXXXX"));
    // A temporary's name needs a leading dot, a name that is not empty, another dot and exactly
    // six letters or digits; "..Ab12Cd" fails for having nothing between its dots.
    struct Case {
        const char* name;
        bool ours;
    } cases[] = {
        {".Screenshot a.png.Ab12Cd", true}, {".x.aaaaaa", true},       {"Screenshot a.png.Ab12Cd", false},
        {".Screenshot a.png", false},       {".x.Ab12C", false},       {".x.Ab-2Cd", false},
        {"..Ab12Cd", false},                {".x.Ab12Cdd", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AtomicFile::isTemporaryName(QString::fromUtf8(c.name)), c.ours) << c.name;
}

// A file written in pieces stands under its name only once committed, and
// one given up before that leaves nothing.
TEST(StreamedFile, StandsUnderItsNameOnlyOnceCommitted)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Screenshot 2026-03-05 at 14.07.09.042.png"));
    {
        // The inner block matters: leaving it destroys the object without a commit, which is what
        // gives the file up.
        StreamedFile abandoned(path);
        abandoned.append("half", 4);
        EXPECT_EQ(everything(dir.path()).size(), 1) << "only the hidden temporary";
        EXPECT_FALSE(QFile::exists(path));
    }
    EXPECT_TRUE(everything(dir.path()).isEmpty()) << "given up without a commit";

    QByteArray whole;
    StreamedFile file(path);
    for (int piece = 0; piece < 5; ++piece) {
        // Pieces of 786432 to 786436 bytes, each with its own letter. The first megabyte (1048576)
        // ends inside the second piece, so a flush has to split or carry over data.
        const QByteArray bytes((3 << 18) + piece, char('a' + piece)); // across the flushes' megabytes
        file.append(bytes.constData(), std::size_t(bytes.size()));
        whole += bytes;
    }
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_TRUE(file.commit());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), whole);
    EXPECT_EQ(everything(dir.path()), QStringList{QFileInfo(path).fileName()});
}
