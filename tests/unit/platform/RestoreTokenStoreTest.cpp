// The screen-cast token is a secret: its file is the user's alone from the
// moment it exists, a new token replaces the old, and a file that anyone else
// could have written or read is not trusted but removed.
#include "platform/portal/RestoreTokenStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace quorvel;

namespace {
class RestoreTokenStoreTest : public ::testing::Test {
protected:
    // The order of these three members matters: path_ is built from dir_, and store_ from path_,
    // as members are initialised in the order of their declaration.
    QTemporaryDir dir_;
    QString path_ = dir_.path() + QStringLiteral("/state/quorvel/screencast-restore-token");
    RestoreTokenStore store_{path_};

    // Permission bits of the path itself, as lstat does not follow a link. A missing file gives 0,
    // which equals none of the modes expected below.
    mode_t modeOf(const QString& path) const
    {
        struct stat st {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
    // Puts bytes in the token file without going through the store. The mode is set after closing,
    // so it is exact whatever the umask took away at creation.
    void writeRaw(const QByteArray& bytes, mode_t mode)
    {
        QDir().mkpath(QFileInfo(path_).path());
        QFile f(path_);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        ::chmod(QFile::encodeName(path_).constData(), mode);
    }
};
} // namespace

TEST_F(RestoreTokenStoreTest, KeepsTheLastTokenForTheUserAloneWhateverTheUmask)
{
    // With a umask of 0 nothing is masked, so the 0600 and 0700 found below can come only from the
    // store itself.
    const mode_t old = ::umask(0);
    ASSERT_TRUE(store_.save(QStringLiteral("8c1e0a4e-0b0f-4d53-9c1a-2f7a1d9e6b11")));
    ASSERT_TRUE(store_.save(QStringLiteral("f00dfeed-1111-2222-3333-444455556666")));
    ::umask(old);
    EXPECT_EQ(modeOf(path_), mode_t(0600));
    EXPECT_EQ(modeOf(QFileInfo(path_).path()), mode_t(0700));
    EXPECT_EQ(store_.load(), QStringLiteral("f00dfeed-1111-2222-3333-444455556666"));
    // Hidden files are listed too, so a leftover whose name starts with a dot would be counted.
    EXPECT_EQ(QDir(QFileInfo(path_).path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "a temporary file was left";
    store_.clear();
    EXPECT_EQ(store_.load(), std::nullopt);
}

TEST_F(RestoreTokenStoreTest, RefusesWhatDoesNotLookLikeAToken)
{
    for (const char* bad : {"", "two words", "line\nbreak", "../../etc/passwd", "caf\xc3\xa9"}) {
        EXPECT_FALSE(store_.save(QString::fromUtf8(bad))) << bad;
        // A refused token must not leave even an empty file behind.
        EXPECT_FALSE(QFile::exists(path_)) << bad;
    }
    // Every character here is acceptable in a token, so the length alone is the reason to refuse.
    EXPECT_FALSE(store_.save(QString(257, QLatin1Char('a'))));
}

TEST_F(RestoreTokenStoreTest, AFileItCannotTrustIsRemovedNotUsed)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        mode_t mode;
    };
    // Each case has one thing wrong. The first two hold a well-formed token and fail by their
    // mode; the other three have the right mode, 0600, and fail by their content.
    const Case cases[] = {
        {"readable by others", "8c1e0a4e-0b0f-4d53-9c1a-2f7a1d9e6b11\n", 0644},
        {"writable by the group", "8c1e0a4e-0b0f-4d53-9c1a-2f7a1d9e6b11\n", 0620},
        {"not a token", "rm -rf / #\n", 0600},
        {"too long", QByteArray(4096, 'a'), 0600},
        {"empty", "", 0600},
    };
    for (const Case& c : cases) {
        writeRaw(c.bytes, c.mode);
        EXPECT_EQ(store_.load(), std::nullopt) << c.name;
        EXPECT_FALSE(QFile::exists(path_)) << c.name;
    }
}

TEST_F(RestoreTokenStoreTest, ALinkInItsPlaceIsNeitherFollowedNorWrittenThrough)
{
    // The target holds a well-formed token with mode 0600, so the link is the only reason to
    // refuse it.
    const QString elsewhere = dir_.path() + QStringLiteral("/elsewhere");
    QFile f(elsewhere);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("8c1e0a4e-0b0f-4d53-9c1a-2f7a1d9e6b11\n");
    f.close();
    ::chmod(QFile::encodeName(elsewhere).constData(), 0600);
    QDir().mkpath(QFileInfo(path_).path());
    ASSERT_TRUE(QFile::link(elsewhere, path_));
    EXPECT_EQ(store_.load(), std::nullopt);
    // Saving has to put a regular file where the link was. Writing through the link would change
    // the target, which is read back next.
    ASSERT_TRUE(store_.save(QStringLiteral("f00dfeed-1111-2222-3333-444455556666")));
    f.open(QIODevice::ReadOnly);
    EXPECT_EQ(f.readAll(), QByteArray("8c1e0a4e-0b0f-4d53-9c1a-2f7a1d9e6b11\n")) << "the link's target was written";
    EXPECT_FALSE(QFileInfo(path_).isSymLink());
}

TEST(RestoreTokenStorePath, LiesInTheStateFolder)
{
    // The variable belongs to the whole process. A null value means it was unset, which is not the
    // same as empty, so the two are restored differently at the end.
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", "/somewhere/state");
    EXPECT_EQ(RestoreTokenStore::defaultPath(), QStringLiteral("/somewhere/state/quorvel/screencast-restore-token"));
    // The XDG rules accept absolute paths only; a relative one counts as unset, and the default
    // under the home folder applies.
    qputenv("XDG_STATE_HOME", "relative/ignored");
    EXPECT_EQ(RestoreTokenStore::defaultPath(), QDir::homePath() + QStringLiteral("/.local/state/quorvel/screencast-restore-token"));
    if (saved.isNull())
        qunsetenv("XDG_STATE_HOME");
    else
        qputenv("XDG_STATE_HOME", saved);
}
