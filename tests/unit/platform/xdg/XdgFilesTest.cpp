// What the desktop backends do with files that are not what they expect.
#include "core/AtomicFile.h"
#include "delivery/SaveLocationStore.h"
#include "platform/xdg/FileBookmarks.h"
#include "platform/xdg/JsonUserDefaults.h"
#include "platform/xdg/XdgLoginItemService.h"

#include "support/FakePlatform.h"
#include "unit/history/ScratchMount.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace quorvel;

namespace {
QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void put(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QStringList asideNames(const QString& dir)
{
    return QDir(dir).entryList({QStringLiteral("preferences.json.corrupt-*")}, QDir::AllEntries | QDir::System);
}
} // namespace

// Whatever stands at the path is read without blocking and at most 1 MiB of
// it; anything but a regular file (or a link to one) is moved aside.
TEST(JsonUserDefaults, AnythingButASmallRegularFileIsMovedAside)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.json"));
    const QString target = dir.filePath(QStringLiteral("mine.json"));
    struct Case {
        const char* what;
        std::function<void()> make;
        bool moved;
        bool readsTrue;
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(path.toLocal8Bit().constData(), 0600), 0); }, true, false},
        {"a link to /dev/zero", [&] { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path)); }, true, false},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkpath(path)); }, true, false},
        {"a file over 1 MiB",
         [&] { put(path, "{\"k\": true" + QByteArray(JsonUserDefaults::kMaxFileBytes, ' ') + "}"); }, true, false},
        {"a link to the user's own file",
         [&] {
             put(target, "{\"k\": true}");
             ASSERT_TRUE(QFile::link(target, path));
         },
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(dir.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir.path()));
        c.make();
        JsonUserDefaults d(path);
        EXPECT_EQ(d.boolValue("k"), c.readsTrue);
        EXPECT_EQ(asideNames(dir.path()).size(), c.moved ? 1 : 0);
        d.set("n", DefaultsValue(2.0));
        EXPECT_EQ(JsonUserDefaults(path).object("n"), std::optional<DefaultsValue>(2.0));
        if (!c.moved) {
            EXPECT_TRUE(QFileInfo(path).isSymLink()) << "the user's link stays a link";
            EXPECT_TRUE(contents(target).contains("\"n\""));
        }
    }
}

TEST(JsonUserDefaults, AnAsideNameInUseIsNeverOverwritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.json"));
    for (const QByteArray& text : {QByteArray("{ first"), QByteArray("{ second"), QByteArray("{ third")}) {
        put(path, text);
        JsonUserDefaults d(path); // all within one second: the same time stamp
    }
    QStringList kept;
    for (const QString& name : asideNames(dir.path()))
        kept << QString::fromUtf8(contents(dir.filePath(name)));
    kept.sort();
    EXPECT_EQ(kept, (QStringList{"{ first", "{ second", "{ third"}));
}

TEST(JsonUserDefaults, AFileThatCannotBeMovedAsideIsNeverSavedOver)
{
    test::ScratchMount mount;
    if (!mount.ok())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    const QString path = mount.filePath(QStringLiteral("preferences.json"));
    put(path, "{ the user's half-edited file");
    ASSERT_TRUE(mount.makeReadOnly());
    JsonUserDefaults d(path);
    EXPECT_FALSE(d.canSave());
    d.set("k", DefaultsValue(true));
    EXPECT_TRUE(d.boolValue("k")) << "the value still holds for this run";
    EXPECT_EQ(contents(path), QByteArray("{ the user's half-edited file"));
}

TEST(XdgLoginItemService, AnEntryTheUserWroteIsNeitherReplacedNorRemoved)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("autostart/quorvel.desktop"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    const QByteArray theirs = "[Desktop Entry]\nType=Application\nExec=quorvel --their-way\n";
    put(file, theirs);
    XdgLoginItemService item(file, QStringLiteral("/usr/bin/quorvel"));
    const Status registered = item.registerItem();
    ASSERT_FALSE(registered);
    EXPECT_EQ(registered.error().description,
              "A launcher entry named quorvel.desktop that Quorvel did not write already exists.");
    EXPECT_FALSE(item.unregisterItem());
    EXPECT_EQ(contents(file), theirs);
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
}

// A folder that can be entered but not written is still the chosen folder:
// the write says why it failed rather than the capture going nowhere.
TEST(FileBookmarks, AReadOnlyFolderIsTheFolderAndItsWriteTellsWhy)
{
    test::ScratchMount mount;
    if (!mount.ok())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    const QString folder = mount.filePath(QStringLiteral("Shots"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(mount.makeReadOnly());

    test::FakePlatform p;
    FileBookmarks bookmarks;
    SaveLocationStore store(p.defaults, bookmarks, p.paths, p.panels, p.workspace);
    p.defaults.set(SaveLocationStore::bookmarkKey, *bookmarks.create(folder));
    ASSERT_EQ(store.currentFolder(), folder);
    ASSERT_TRUE(bookmarks.startAccessing(folder));
    const Status written = AtomicFile::write("png", QDir(folder).filePath(QStringLiteral("Screenshot.png")));
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().description.find("Read-only file system"), std::string::npos)
        << written.error().description;

    EXPECT_FALSE(bookmarks.startAccessing(mount.filePath(QStringLiteral("gone"))));
}
