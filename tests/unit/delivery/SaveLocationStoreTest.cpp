/*
 * Checks how the save folder is kept as a bookmark in the defaults, using fake services and real
 * directories. currentFolder() looks at the disk at each call: a folder that is in the trash,
 * replaced, deleted or refused reads as none, while the stored bookmark stays for the day it is
 * usable again. promptForFolder() stores what the user picks.
 */
#include "delivery/SaveLocationStore.h"

#include "support/FakePlatform.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvel;

class SaveLocation : public ::testing::Test {
protected:
    SaveLocation()
    {
        p.paths.root = tmp.path();
        p.paths.trash = tmp.filePath(QStringLiteral("Trash"));
        QDir().mkpath(p.paths.trash);
        folder = tmp.filePath(QStringLiteral("Captures"));
        QDir().mkpath(folder);
    }
    void store() { p.defaults.set(SaveLocationStore::bookmarkKey, *p.bookmarks.create(folder)); }
    QTemporaryDir tmp;
    test::FakePlatform p;
    QString folder;
    // Declared after p, from whose fakes it is built.
    SaveLocationStore s{p.defaults, p.bookmarks, p.paths, p.panels, p.workspace};
};

TEST_F(SaveLocation, NothingStoredIsNoFolderAndNoPanel)
{
    EXPECT_FALSE(s.currentFolder());
    EXPECT_TRUE(p.panels.shown.empty());
}

TEST_F(SaveLocation, UnusableStatesKeepThePreference)
{
    store();
    ASSERT_EQ(s.currentFolder(), folder);
    const auto stored = p.defaults.data(SaveLocationStore::bookmarkKey);

    // Moved into the trash, and back out again.
    const QString inTrash = QDir(p.paths.trash).filePath(QStringLiteral("Captures"));
    ASSERT_TRUE(QDir().rename(folder, inTrash));
    // The bookmark now names the new place, so the folder is turned down for lying in the trash
    // and not for a missing path.
    p.defaults.set(SaveLocationStore::bookmarkKey, *p.bookmarks.create(inTrash));
    EXPECT_FALSE(s.currentFolder());
    ASSERT_TRUE(QDir().rename(inTrash, folder));
    store();
    EXPECT_EQ(s.currentFolder(), folder);

    // Replaced by a regular file, then deleted.
    QDir(folder).removeRecursively();
    QFile f(folder);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_FALSE(s.currentFolder());
    QFile::remove(folder);
    EXPECT_FALSE(s.currentFolder());
    // Failed reads must not have erased or rewritten the preference.
    EXPECT_EQ(p.defaults.data(SaveLocationStore::bookmarkKey), stored);

    // Access refused.
    QDir().mkpath(folder);
    // The directory exists again, which leaves the refusal as the only obstacle.
    p.bookmarks.refused.insert(folder);
    EXPECT_FALSE(s.currentFolder());
    EXPECT_EQ(p.bookmarks.starts, p.bookmarks.stops) << "each read closes what it opened";
}

TEST_F(SaveLocation, AStaleBookmarkIsRenewedOnlyWhenUsable)
{
    // Written by hand rather than with create(), so that the counter moves only when the store
    // renews the bookmark.
    p.defaults.set(SaveLocationStore::bookmarkKey, QByteArray("bm:") + folder.toUtf8());
    p.bookmarks.reportStale = true;
    const int creates = p.bookmarks.creates;
    EXPECT_EQ(s.currentFolder(), folder);
    EXPECT_EQ(p.bookmarks.creates, creates + 1);
    QDir(folder).removeRecursively();
    EXPECT_FALSE(s.currentFolder());
    EXPECT_EQ(p.bookmarks.creates, creates + 1) << "stale and failing: left unchanged";
}

TEST_F(SaveLocation, ThePanelStoresTheChoice)
{
    p.paths.desktopFolder = tmp.path();
    // No answer stands for a cancelled panel: false, and nothing stored.
    p.panels.answer = std::nullopt;
    EXPECT_FALSE(s.promptForFolder());
    EXPECT_FALSE(s.currentFolder());
    ASSERT_EQ(p.panels.shown.size(), 1u);
    EXPECT_EQ(p.panels.shown[0].prompt, QStringLiteral("Choose"));
    EXPECT_EQ(p.panels.shown[0].message,
              QStringLiteral("Choose where Quorvel saves your screenshots (Desktop is a good default)"));
    EXPECT_EQ(p.panels.shown[0].directory, tmp.path());

    p.panels.answer = folder;
    EXPECT_TRUE(s.promptForFolder());
    EXPECT_EQ(s.currentFolder(), folder);

    // Confirmed, but the bookmark cannot be made: true, and the old folder stays.
    const QString other = tmp.filePath(QStringLiteral("Other"));
    QDir().mkpath(other);
    p.panels.answer = other;
    p.bookmarks.failCreate = true;
    EXPECT_TRUE(s.promptForFolder());
    EXPECT_EQ(s.currentFolder(), folder);
    // One activation for each prompt: cancelled, chosen, and chosen with a failing bookmark.
    EXPECT_EQ(p.workspace.activations, 3);
}
