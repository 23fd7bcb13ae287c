/*
 * Runs the adding of custom shortcuts against real GSettings files in a temporary folder. The
 * fixture compiles a small set of schemas, and the gsettings tool plays the user: it sets up
 * existing shortcuts first and afterwards reads back what the program stored. The program and the
 * tool must therefore agree on the schema folder and the key file, which the fixture gives to one
 * as a store and to the other as environment variables. Accelerator names and command quoting are
 * checked without any settings at all.
 */
#include "platform/xdg/GnomeCustomShortcuts.h"

#pragma push_macro("signals")
#undef signals
#include <glib.h>
#pragma pop_macro("signals")

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvel;
using Outcome = DesktopShortcutOutcome;

namespace {
constexpr Qt::KeyboardModifiers kControlShift = Qt::ControlModifier | Qt::ShiftModifier;
const QString kList = QString::fromLatin1(GnomeCustomShortcuts::kListSchema);
const QString kEntry = QString::fromLatin1(GnomeCustomShortcuts::kEntrySchema);
const QString kFolder = QString::fromLatin1(GnomeCustomShortcuts::kEntryFolder);

// The keys the program writes, of the two schemas as GNOME installs them.
const char* const kSchemas = R"(<schemalist>
  <schema id="org.gnome.settings-daemon.plugins.media-keys" path="/org/gnome/settings-daemon/plugins/media-keys/">
    <key name="custom-keybindings" type="as"><default>[]</default></key>
  </schema>
  <schema id="org.gnome.settings-daemon.plugins.media-keys.custom-keybinding">
    <key name="name" type="s"><default>''</default></key>
    <key name="command" type="s"><default>''</default></key>
    <key name="binding" type="s"><default>''</default></key>
  </schema>
</schemalist>
)";

// Splits a line by GLib's shell rules without running anything. A line that cannot be split yields
// a marker word, so a comparison with the expected words fails visibly instead of meeting an empty
// list.
QStringList parsed(const QString& line)
{
    gchar** argv = nullptr;
    if (!g_shell_parse_argv(line.toUtf8().constData(), nullptr, &argv, nullptr))
        return {QStringLiteral("<unparsable>")};
    QStringList words;
    for (gchar** w = argv; *w; ++w)
        words << QString::fromUtf8(*w);
    // The array and its strings belong to the caller once parsing has succeeded.
    g_strfreev(argv);
    return words;
}

// GNOME's settings in a folder of the test's: its schemas compiled, the key
// file GSettings' keyfile backend keeps, and the `gsettings` tool on them to
// set up the user's own shortcuts and to read back what the program wrote.
class GnomeSettings : public ::testing::Test {
protected:
    // Skips before anything is written when a tool is absent. The schemas have to be compiled
    // before the first call of the gsettings tool, which would otherwise not know them.
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("gsettings")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("glib-compile-schemas")).isEmpty())
            GTEST_SKIP() << "no gsettings or glib-compile-schemas";
        ASSERT_TRUE(writeSchemas(schemas(), kSchemas));
        // These variables reach only the processes started with this environment. The test's own
        // process keeps its settings, so the class under test learns the same places through
        // store().
        environment.insert(QStringLiteral("GSETTINGS_SCHEMA_DIR"), schemas());
        environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), tmp.filePath(QStringLiteral("config")));
    }

    QString schemas() const { return tmp.filePath(QStringLiteral("schemas")); }
    GnomeCustomShortcuts::Store store() const
    {
        // The path must be the one GSettings' keyfile backend derives from XDG_CONFIG_HOME, here
        // the config folder set in SetUp; otherwise the tool and the program would work on
        // different files.
        return {schemas(), tmp.filePath(QStringLiteral("config/glib-2.0/settings/keyfile"))};
    }
    static bool writeSchemas(const QString& folder, const char* xml)
    {
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/test.gschema.xml"));
        if (!file.open(QIODevice::WriteOnly) || file.write(xml) < 0)
            return false;
        // Closing flushes the text to disk; the compiler is another process and would otherwise
        // read an empty or partial file.
        file.close();
        return QProcess::execute(QStringLiteral("glib-compile-schemas"), {folder}) == 0;
    }

    // Runs the tool to its end and returns its output without the final newline. Failures are
    // recorded but do not stop the test, so a caller may go on with an empty string.
    QString gsettings(const QStringList& arguments)
    {
        QProcess tool;
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral("gsettings"), arguments);
        EXPECT_TRUE(tool.waitForFinished(30000));
        EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }
    // A string key as the tool prints it, back to the string.
    QString entryKey(const QString& path, const QString& key)
    {
        // The entry schema has no fixed path, so the tool wants it as schema:path. The value comes
        // back quoted, such as 'Terminal', and taking the first shell word removes the quotes.
        const QStringList words = parsed(gsettings({QStringLiteral("get"), kEntry + QLatin1Char(':') + path, key}));
        return words.value(0);
    }
    // Fills in the entry's three keys but does not put its path into the list; a test has to set
    // the list itself.
    void setEntry(const QString& path, const QString& name, const QString& command, const QString& binding)
    {
        const QStringList keys = {QStringLiteral("name"), QStringLiteral("command"), QStringLiteral("binding")};
        const QStringList values = {name, command, binding};
        for (int i = 0; i < 3; ++i)
            gsettings({QStringLiteral("set"), kEntry + QLatin1Char(':') + path, keys[i], values[i]});
    }
    // The list as the tool prints it, so comparing it checks the order of the paths as well as
    // their presence.
    QString listed() { return gsettings({QStringLiteral("get"), kList, QStringLiteral("custom-keybindings")}); }

    QTemporaryDir tmp;
    // Starts from the system's environment so that the tools still find what they need, such as
    // PATH.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

// Four shortcuts on Ctrl+Shift+1 to 4, in a fixed order that the expected outcomes follow. Each
// command holds only the argument; the program's path is given to GnomeCustomShortcuts separately.
std::vector<DesktopShortcut> quorvelShortcuts()
{
    const char* commands[] = {"area", "window", "full", "scroll"};
    const Qt::Key keys[] = {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4};
    std::vector<DesktopShortcut> shortcuts;
    for (int i = 0; i < 4; ++i)
        shortcuts.push_back({QStringLiteral("Quorvel %1").arg(i + 1), {QString::fromLatin1(commands[i])},
                             QKeyCombination(kControlShift, keys[i])});
    return shortcuts;
}
} // namespace

TEST(GnomeAccelerators, NameTheKeysAsGnomeParsesThem)
{
    // Modifiers come out in one order whatever the order they are combined in: Control before Alt,
    // Control before Shift, Shift before Super. An empty string means that the keys have no
    // accelerator.
    const struct {
        QKeyCombination keys;
        const char* accelerator;
    } cases[] = {
        {kControlShift | Qt::Key_1, "<Control><Shift>1"},
        {Qt::ControlModifier | Qt::AltModifier | Qt::Key_A, "<Control><Alt>a"}, // the unshifted symbol
        {Qt::MetaModifier | Qt::ShiftModifier | Qt::Key_F12, "<Shift><Super>F12"},
        {QKeyCombination(Qt::Key_F1), "F1"},
        // No name: left for the user to bind.
        {Qt::ControlModifier | Qt::Key_Exclam, ""},
        {Qt::KeypadModifier | Qt::Key_1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GnomeCustomShortcuts::acceleratorOf(c.keys), QString::fromLatin1(c.accelerator)) << c.accelerator;
}

TEST(GnomeAccelerators, CommandsSplitBackIntoTheirWords)
{
    // GNOME splits the command as a shell would, without running one.
    const QStringList programs = {QStringLiteral("/usr/bin/quorvel"), QStringLiteral("/opt/My Tools/quorvel"),
                                  QStringLiteral("/home/o'neil/bin/quorvel"),
                                  QStringLiteral("/tmp/$(reboot)/\"q\"\\;")};
    for (const QString& program : programs) {
        // The check is a round trip, not a fixed spelling, so the quoting may change as long as
        // spaces, quotes, $( ) and backslashes come back as literal text.
        const QStringList words = {program, QStringLiteral("area")};
        EXPECT_EQ(parsed(GnomeCustomShortcuts::commandLineOf(words)), words) << program.toStdString();
    }
}

TEST_F(GnomeSettings, AddsBesideTheUsersOwnShortcutsOnce)
{
    // The user's entries take custom0 and custom2, leaving a gap at custom1 that the program is
    // expected to fill.
    const QString terminal = kFolder + QStringLiteral("custom0/");
    const QString notes = kFolder + QStringLiteral("custom2/");
    setEntry(terminal, QStringLiteral("Terminal"), QStringLiteral("gnome-terminal --window"),
             QStringLiteral("<Super>t"));
    // Ctrl+Shift+2 is the user's already, spelled as GNOME's Settings may spell it.
    setEntry(notes, QStringLiteral("Notes"), QStringLiteral("notes 'new note'"), QStringLiteral("<Shift><Primary>2"));
    // A hand-edited entry GSettings could not open: kept, not read.
    gsettings({QStringLiteral("set"), kList, QStringLiteral("custom-keybindings"),
               QStringLiteral("['%1', 'custom7', '%2']").arg(terminal, notes)});

    // The apostrophe and the space make the stored command depend on correct quoting.
    const QString program = QStringLiteral("/opt/Quorvel's Tools/quorvel");
    GnomeCustomShortcuts settings(QStringLiteral("ubuntu:GNOME"), program, store());
    ASSERT_TRUE(settings.available());
    // By now the user's settings are on disk, written by tool processes that have ended.
    const auto first = settings.add(quorvelShortcuts());
    ASSERT_TRUE(first.ok()) << first.error().description;
    // One outcome per shortcut, in the order asked. The second is refused because
    // <Shift><Primary>2 means the same keys as <Control><Shift>2, so accelerators must be compared
    // by meaning and not as text.
    EXPECT_EQ(*first, (std::vector<Outcome>{Outcome::added, Outcome::keysTaken, Outcome::added, Outcome::added}));

    // Appended under paths of their own, free ones.
    const QString area = kFolder + QStringLiteral("custom1/");
    // custom2 is the user's, so the numbering goes from 1 on to 3 and 4.
    const QString full = kFolder + QStringLiteral("custom3/");
    const QString scroll = kFolder + QStringLiteral("custom4/");
    const QString expectedList =
        QStringLiteral("['%1', 'custom7', '%2', '%3', '%4', '%5']").arg(terminal, notes, area, full, scroll);
    // A fresh process reads the list, so add() must have brought its changes to disk before it
    // returned. The malformed 'custom7' has to keep its place between the user's two entries.
    EXPECT_EQ(listed(), expectedList);
    const struct {
        QString path, name, binding, argument;
    } rows[] = {{area, QStringLiteral("Quorvel 1"), QStringLiteral("<Control><Shift>1"), QStringLiteral("area")},
                {full, QStringLiteral("Quorvel 3"), QStringLiteral("<Control><Shift>3"), QStringLiteral("full")},
                {scroll, QStringLiteral("Quorvel 4"), QStringLiteral("<Control><Shift>4"), QStringLiteral("scroll")}};
    for (const auto& row : rows) {
        EXPECT_EQ(entryKey(row.path, QStringLiteral("name")), row.name);
        EXPECT_EQ(entryKey(row.path, QStringLiteral("binding")), row.binding);
        // Split into words before comparing, so that only the program and its argument count and
        // not the way they were quoted.
        EXPECT_EQ(parsed(entryKey(row.path, QStringLiteral("command"))), (QStringList{program, row.argument}));
    }
    // The user's own, as they were.
    EXPECT_EQ(entryKey(terminal, QStringLiteral("command")), QStringLiteral("gnome-terminal --window"));
    EXPECT_EQ(entryKey(terminal, QStringLiteral("binding")), QStringLiteral("<Super>t"));
    EXPECT_EQ(entryKey(notes, QStringLiteral("command")), QStringLiteral("notes 'new note'"));
    EXPECT_EQ(entryKey(notes, QStringLiteral("name")), QStringLiteral("Notes"));

    // The next start, asked again: nothing more.
    GnomeCustomShortcuts again(QStringLiteral("GNOME"), program, store());
    // A new object has no memory of the first run and can recognise its entries only from the
    // settings. Ctrl+Shift+2 is still reported as taken, since the entry holding it is the user's.
    const auto second = again.add(quorvelShortcuts());
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(*second, (std::vector<Outcome>{Outcome::alreadyThere, Outcome::keysTaken, Outcome::alreadyThere,
                                             Outcome::alreadyThere}));
    // An unchanged list shows that no second set of paths was appended.
    EXPECT_EQ(listed(), expectedList);
}

TEST_F(GnomeSettings, OnlyOnGnomeWithItsSchemas)
{
    // These schemas compile, but the list key is a string instead of an array of strings and the
    // entry schema is absent, so the desktop's name alone must not be enough.
    const QString partial = tmp.filePath(QStringLiteral("partial"));
    ASSERT_TRUE(writeSchemas(partial, R"(<schemalist>
  <schema id="org.gnome.settings-daemon.plugins.media-keys" path="/org/gnome/settings-daemon/plugins/media-keys/">
    <key name="custom-keybindings" type="s"><default>''</default></key>
  </schema>
</schemalist>
)"));
    // The desktop is a list separated by colons, matched by whole names without regard to case:
    // ubuntu:GNOME counts, GNOME-Flashback does not.
    const struct {
        const char* desktop;
        bool partialSchemas;
        bool available;
    } cases[] = {{"GNOME", false, true},  {"ubuntu:GNOME", false, true}, {"gnome", false, true},
                 {"KDE", false, false},   {"GNOME-Flashback", false, false}, {"", false, false},
                 {"GNOME", true, false}};
    for (const auto& c : cases) {
        GnomeCustomShortcuts::Store where = store();
        // Only the schema folder is exchanged. The key file stays the same for every row, so the
        // single check after the loop covers them all.
        if (c.partialSchemas)
            where.schemaFolder = partial;
        GnomeCustomShortcuts settings(QString::fromLatin1(c.desktop), QStringLiteral("/usr/bin/quorvel"), where);
        EXPECT_EQ(settings.available(), c.available) << c.desktop << c.partialSchemas;
        if (!c.available) {
            // add() has to refuse by itself, even if a caller did not ask available() first.
            EXPECT_FALSE(settings.add(quorvelShortcuts()).ok()) << c.desktop;
        }
    }
    // The rows where shortcuts are offered only call available(), so this also shows that asking
    // creates no key file.
    EXPECT_FALSE(QFile::exists(store().keyFile)) << "nothing written where it is not offered";
}
