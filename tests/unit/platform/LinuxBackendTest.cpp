// The desktop backends that need no display: files, formats and key tables.
#include "platform/xdg/FileBookmarks.h"
#include "platform/xdg/JsonUserDefaults.h"
#include "platform/qt/QtPasteboard.h"
#include "platform/x11/X11KeyMap.h"
#include "platform/x11/X11Monitors.h"
#include "platform/xdg/XdgLoginItemService.h"
#include "platform/xdg/XdgStandardPaths.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>
#include <xcb/xcb.h>

using namespace quorvel;

// The inner scope destroys the first instance, so the second can get the values from nowhere but
// the file. The folder q doesn't exist beforehand and has to be made on the way.
TEST(JsonUserDefaults, KeepsTypesAcrossInstances)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("q/preferences.json"));
    {
        JsonUserDefaults d(path);
        d.set("flag", DefaultsValue(true));
        d.set("number", DefaultsValue(2.5));
        d.set("text", DefaultsValue(std::string("YES")));
        // The length is given because the data starts with a zero byte, where a plain C string
        // would end. The literal is split so that "abc" isn't read as more hex digits after \xff.
        d.set("blob", DefaultsValue(QByteArray("\x00\xff" "abc", 5)));
    }
    JsonUserDefaults d(path);
    EXPECT_EQ(d.object("flag"), std::optional<DefaultsValue>(true));
    EXPECT_EQ(d.object("number"), std::optional<DefaultsValue>(2.5));
    EXPECT_EQ(d.object("text"), std::optional<DefaultsValue>(std::string("YES")));
    EXPECT_EQ(d.data("blob"), QByteArray("\x00\xff" "abc", 5));
    EXPECT_FALSE(d.object("missing"));
    EXPECT_TRUE(d.boolValue("text")) << "a string is not a Boolean but reads as one";
}

TEST(JsonUserDefaults, ACorruptFileIsMovedAsideAndKept)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.json"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{ not json");
    f.close();
    JsonUserDefaults d(path);
    EXPECT_FALSE(d.object("anything"));
    // The name is matched by pattern, as the test fixes just its beginning; exactly one such file
    // may appear.
    const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("preferences.json.corrupt-*")});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(dir.filePath(aside[0]));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("{ not json"));
    // With the broken file out of the way, the path can be written again, and a fresh instance
    // must read the new value back.
    d.set("k", DefaultsValue(true));
    EXPECT_TRUE(JsonUserDefaults(path).boolValue("k"));
}

TEST(FileBookmarks, ResolvesAndTellsWhenAnotherFolderTookThePlace)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Shots"));
    QDir().mkpath(folder);
    FileBookmarks b;
    const auto bookmark = b.create(folder);
    ASSERT_TRUE(bookmark);
    auto r = b.resolve(*bookmark);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->path, folder);
    EXPECT_FALSE(r->isStale);
    EXPECT_TRUE(b.startAccessing(folder));

    // A renamed folder stays the same folder under another name, while the one made next is new at
    // the old path. The bookmark still resolves, since something is there, but must say it is
    // stale.
    QDir().rename(folder, dir.filePath(QStringLiteral("Old")));
    QDir().mkpath(folder);
    r = b.resolve(*bookmark);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->isStale);

    EXPECT_FALSE(b.create(dir.filePath(QStringLiteral("missing"))));
    // Besides the empty and the unparsable input, two well-formed entries must be refused: one
    // with version 99 and one whose path is relative.
    for (const char* junk : {"", "garbage", "{\"version\":99,\"path\":\"/tmp\"}", "{\"version\":1,\"path\":\"rel\"}"})
        EXPECT_FALSE(b.resolve(QByteArray(junk))) << junk;
}

TEST(XdgStandardPaths, KnowsTheTrashFolders)
{
    QTemporaryDir dir;
    // Set before any path is asked for, so that the home trash and the support folder land in the
    // temporary folder and not in the user's own.
    qputenv("XDG_DATA_HOME", dir.path().toLocal8Bit());
    XdgStandardPaths paths;
    const QString home = XdgStandardPaths::homeTrash();
    QDir().mkpath(home + QStringLiteral("/files/Shots"));
    // A volume's trash carries the user's numeric id, either in the name, as .Trash-1000, or as a
    // folder inside .Trash, as .Trash/1000. Both forms are built below.
    const QString uid = QString::number(::getuid());
    const QString volume = dir.filePath(QStringLiteral("vol"));
    QDir().mkpath(volume + QStringLiteral("/.Trash-") + uid + QStringLiteral("/files/A"));
    QDir().mkpath(volume + QStringLiteral("/.Trash/") + uid + QStringLiteral("/files/B"));
    // A folder whose name merely begins like a trash folder must not be taken for one.
    QDir().mkpath(volume + QStringLiteral("/Trashy/C"));
    EXPECT_TRUE(paths.isInTrash(home + QStringLiteral("/files/Shots")));
    EXPECT_TRUE(paths.isInTrash(volume + QStringLiteral("/.Trash-") + uid + QStringLiteral("/files/A")));
    EXPECT_TRUE(paths.isInTrash(volume + QStringLiteral("/.Trash/") + uid + QStringLiteral("/files/B")));
    EXPECT_FALSE(paths.isInTrash(volume + QStringLiteral("/Trashy/C")));
    // The folder that contains the trash isn't itself in it.
    EXPECT_FALSE(paths.isInTrash(dir.path()));

    const auto support = paths.applicationSupport();
    ASSERT_TRUE(support);
    EXPECT_EQ(*support, dir.filePath(QStringLiteral("quorvel")));
    // The call above left a folder here. It is swapped for a plain file of the same name, so the
    // folder can't be made and the next call has to fail.
    QDir(*support).removeRecursively();
    QFile blocker(*support);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(paths.applicationSupport()) << "a file where the folder must be";
    // The variable belongs to the whole process; left set, it would point later tests at a folder
    // that is deleted when this one ends.
    qunsetenv("XDG_DATA_HOME");
}

TEST(XdgLoginItemService, RegistersAndReadsItsOwnEntry)
{
    QTemporaryDir dir;
    // The autostart folder doesn't exist yet, so registering has to create it. The program path
    // contains a space, so its Exec line needs quotes.
    const QString file = dir.filePath(QStringLiteral("autostart/quorvel.desktop"));
    XdgLoginItemService item(file, QStringLiteral("/opt/My Apps/quorvel"));
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
    EXPECT_FALSE(item.unregisterItem());
    ASSERT_TRUE(item.registerItem());
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // The same QFile is opened again below, and open fails on a file that is already open.
    f.close();
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=\"/opt/My Apps/quorvel\"\n")));

    // Turned off in the desktop's settings: not enabled, and switching writes it anew.
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("Hidden=true\n");
    f.close();
    EXPECT_EQ(item.status(), LoginItemStatus::requiresApproval);
    // Registering must write the whole entry again: if the appended Hidden line survived, the
    // status would still be requiresApproval.
    ASSERT_TRUE(item.registerItem());
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);
    ASSERT_TRUE(item.unregisterItem());
    EXPECT_FALSE(QFile::exists(file));

    // Someone else's file of that name is not ours.
    QDir().mkpath(QFileInfo(file).absolutePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Desktop Entry]\nExec=other\n");
    f.close();
    // The file exists at the right path, but its Exec names another program, so existence alone
    // must not count as registered.
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
}

TEST(XdgLoginItemService, QuotesExecPerTheDesktopEntryRules)
{
    // Quoting and escaping are two layers. Inside quotes a dollar sign or a quote gets a
    // backslash, and that backslash is doubled for the file's string format, so /x/$HOME/q is
    // stored with two backslashes before the dollar. A percent sign would start a field code and
    // is doubled, which needs no quotes.
    struct Case {
        const char* program;
        const char* exec;
    } cases[] = {
        {"/usr/bin/quorvel", "/usr/bin/quorvel"},
        {"/home/a b/quorvel", "\"/home/a b/quorvel\""},
        {"/x/$HOME/q", "\"/x/\\\\$HOME/q\""},
        {"/x/100%/q", "/x/100%%/q"},
        {"/x/a\"b", "\"/x/a\\\\\"b\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XdgLoginItemService::execValue(QString::fromUtf8(c.program)), QString::fromUtf8(c.exec)) << c.program;
}

TEST(X11KeyMap, MapsKeysAndModifiers)
{
    // A letter is grabbed on the key carrying its lower-case symbol, the one
    // Control-Shift-A is typed with.
    const struct {
        Qt::Key key;
        // Empty for a key that can't be mapped. The function keys run on from F1, so F35 is 0xffbe
        // + 34 = 0xffe0.
        std::optional<std::uint32_t> keysym;
    } keys[] = {
        {Qt::Key_1, '1'}, {Qt::Key_4, '4'},     {Qt::Key_0, '0'},      {Qt::Key_A, 'a'},
        {Qt::Key_Z, 'z'}, {Qt::Key_F1, 0xffbe}, {Qt::Key_F35, 0xffe0}, {Qt::Key_Exclam, std::nullopt},
        {Qt::Key_unknown, std::nullopt},
    };
    for (const auto& c : keys)
        EXPECT_EQ(X11KeyMap::keysymFor(c.key), c.keysym) << c.key;

    const struct {
        Qt::KeyboardModifiers modifiers;
        // Zero and empty differ: no modifiers is a valid mask of 0, while a modifier without an
        // X11 counterpart makes the whole combination empty instead of being dropped from it.
        std::optional<std::uint16_t> x11;
    } modifiers[] = {
        {Qt::NoModifier, 0},
        {Qt::ControlModifier | Qt::ShiftModifier, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT},
        {Qt::AltModifier | Qt::MetaModifier, XCB_MOD_MASK_1 | XCB_MOD_MASK_4},
        {Qt::ControlModifier | Qt::KeypadModifier, std::nullopt},
        {Qt::GroupSwitchModifier, std::nullopt},
    };
    for (const auto& c : modifiers)
        EXPECT_EQ(X11KeyMap::x11Modifiers(c.modifiers), c.x11) << c.modifiers.toInt();
}

TEST(X11Monitors, IdentifiersAreStableAndKeptApartFromOutputs)
{
    // A monitor with an output keeps the output's id. With 0 for the output, the identifier is
    // made from the name instead and must come out the same on each call.
    EXPECT_EQ(X11Monitors::identifierFor(63, "DP-1"), 63u);
    const std::uint32_t a = X11Monitors::identifierFor(0, "LEFT");
    EXPECT_EQ(a, X11Monitors::identifierFor(0, "LEFT"));
    EXPECT_NE(a, X11Monitors::identifierFor(0, "RIGHT"));
    // X11 resource ids leave the top three bits clear, so an identifier with the highest bit set
    // can't equal that of a real output.
    EXPECT_GE(a, 0x80000000u);
}

TEST(QtPasteboard, EveryImageGetsAType)
{
    EXPECT_EQ(QtPasteboard::typeFor(QStringLiteral("image/png"), 0), QStringLiteral("image/png"));
    // The first image has the standard type, which other programs look for. Later ones need a type
    // of their own, numbered from index + 1, so index 1 ends in 2.
    EXPECT_EQ(QtPasteboard::typeFor(QStringLiteral("image/png"), 1), QStringLiteral("image/x-quorvel-png-2"));
    EXPECT_EQ(QtPasteboard::typeFor(QStringLiteral("image/png"), 2), QStringLiteral("image/x-quorvel-png-3"));
}

namespace {
QString writeFile(const QTemporaryDir& dir, const char* name, const QByteArray& bytes)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    // The write may still sit in QFile's buffer here; it reaches the disk when file is destroyed
    // on return, before the caller uses the path.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    return path;
}

// Reads through Qt's clipboard, as a pasting program would, and not from the board. No data, or
// none of this type, gives an empty array.
QByteArray pasted(const QString& type)
{
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    return mime && mime->hasFormat(type) ? mime->data(type) : QByteArray();
}
} // namespace

TEST(QtPasteboard, ServesItsOwnBytesFromAFileUntilTheClipboardMovesOn)
{
    QTemporaryDir dir;
    // The lengths differ, 70,000 against 50,003 bytes, so that a file paired with the wrong item
    // can be told by its size.
    const QByteArray first(70'000, 'a'), second = QByteArray(50'000, 'b') + "end";
    const QString firstCopy = writeFile(dir, "first.png", first);
    const QString secondCopy = writeFile(dir, "second.png", second);
    QtPasteboard board;
    board.clearAndWrite({PasteboardItem{{{PasteboardType::png, first}}}, PasteboardItem{{{PasteboardType::png, second}}}});

    // Copying a QByteArray shares its buffer, but this constructor allocates a new one: the bytes
    // are equal and the buffer is another.
    EXPECT_FALSE(board.serveFromFile(QByteArray(first.constData(), first.size()), firstCopy))
        << "an equal copy is not what the clipboard holds";
    EXPECT_FALSE(board.serveFromFile(first, secondCopy)) << "the file holds another number of bytes";
    ASSERT_TRUE(board.serveFromFile(second, secondCopy));
    // On Linux a removed file's data lasts as long as something holds the file open, so the paste
    // below can still deliver every byte.
    ASSERT_TRUE(QFile::remove(secondCopy)) << "as the history's pruning would";
    EXPECT_EQ(pasted(QStringLiteral("image/x-quorvel-png-2")), second);
    EXPECT_EQ(pasted(QStringLiteral("image/png")), first) << "the other item is untouched";

    // The new contents replace both items, so first is no longer on the clipboard, and its file
    // must not be served in place of "new".
    board.clearAndWrite({PasteboardItem{{{PasteboardType::png, QByteArray("new")}}}});
    EXPECT_FALSE(board.serveFromFile(first, firstCopy));
    EXPECT_EQ(pasted(QStringLiteral("image/png")), QByteArray("new"));
}

TEST(QtPasteboard, AFileCutInPlaceIsRefusedNotPastedShort)
{
    QTemporaryDir dir;
    const QByteArray bytes(40'000, 'c');
    const QString copy = writeFile(dir, "copy.png", bytes);
    QtPasteboard board;
    board.clearAndWrite({PasteboardItem{{{PasteboardType::png, bytes}}}});
    ASSERT_TRUE(board.serveFromFile(bytes, copy));
    // Cutting the file in place changes the very data being served, unlike removing its name. Of
    // 40,000 bytes 100 are left, and the paste must come out empty rather than as a broken image.
    ASSERT_TRUE(QFile::resize(copy, 100));
    EXPECT_TRUE(pasted(QStringLiteral("image/png")).isEmpty());
}
