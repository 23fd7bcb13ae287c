/*
 * Adds keyboard shortcuts to GNOME's settings without disturbing the entries already there. add()
 * checks the schemas, reads the listed entries to learn which keys and commands are in use, then
 * writes an entry for each shortcut that clashes with none of them. The list that makes the new
 * entries count is written once, after all of them. Commands are compared as words and
 * accelerators in a normalized form, so differences in spelling do not hide a duplicate.
 */
#include "GnomeCustomShortcuts.h"

#include "platform/KeySymbols.h"

// GIO names a struct member `signals`, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>
#pragma pop_macro("signals")

#include <QFile>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>

namespace quorvel {

namespace {
// The release function is part of the type, so the owning pointers carry no extra state;
// unique_ptr skips it for null.
template <typename T, void (*release)(T*)>
struct Releaser {
    void operator()(T* p) const { release(p); }
};
// g_object_unref takes an untyped pointer, which does not fit the template's `void (*)(T*)`.
void unrefObject(GObject* o) { g_object_unref(o); }
using Source = std::unique_ptr<GSettingsSchemaSource, Releaser<GSettingsSchemaSource, g_settings_schema_source_unref>>;
using Schema = std::unique_ptr<GSettingsSchema, Releaser<GSettingsSchema, g_settings_schema_unref>>;
using Object = std::unique_ptr<GObject, Releaser<GObject, unrefObject>>;
void freeWords(gchar** words) { g_strfreev(words); }
void freeText(gchar* text) { g_free(text); }
using Words = std::unique_ptr<gchar*, Releaser<gchar*, freeWords>>;
using Text = std::unique_ptr<gchar, Releaser<gchar, freeText>>;

GSettings* settingsOf(const Object& o) { return G_SETTINGS(o.get()); }

QStringList wordsOf(gchar** words)
{
    QStringList list;
    for (gchar** w = words; w && *w; ++w)
        list << QString::fromUtf8(*w);
    return list;
}

// Presence is tested first because asking GSettings for an unknown key is a programming error that
// can end the program; so is reading a key as the wrong type.
bool keyHasType(GSettingsSchema* schema, const char* key, const char* type)
{
    if (!g_settings_schema_has_key(schema, key))
        return false;
    GSettingsSchemaKey* k = g_settings_schema_get_key(schema, key);
    const bool same = g_variant_type_equal(g_settings_schema_key_get_value_type(k), G_VARIANT_TYPE(type));
    g_settings_schema_key_unref(k);
    return same;
}

// The two schemas with the keys written, from the desktop's schemas or a
// test's folder; absent when either is missing or differs.
struct Schemas {
    Schema list, entry;
    static std::optional<Schemas> find(const QString& folder)
    {
        Source own;
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        // Only a source made from a folder is owned here; the default one is borrowed and must not
        // be released.
        if (!folder.isEmpty()) {
            // With no parent source, the lookups below cannot fall through to the desktop's
            // installed schemas. A folder that cannot be read gives null, caught next.
            own.reset(g_settings_schema_source_new_from_directory(QFile::encodeName(folder).constData(), nullptr,
                                                                  TRUE, nullptr));
            source = own.get();
        }
        if (!source)
            return std::nullopt;
        Schemas s{Schema(g_settings_schema_source_lookup(source, GnomeCustomShortcuts::kListSchema, TRUE)),
                  Schema(g_settings_schema_source_lookup(source, GnomeCustomShortcuts::kEntrySchema, TRUE))};
        if (!s.list || !s.entry || !keyHasType(s.list.get(), "custom-keybindings", "as"))
            return std::nullopt;
        for (const char* key : {"name", "command", "binding"})
            if (!keyHasType(s.entry.get(), key, "s"))
                return std::nullopt;
        return s;
    }
};

// GSettings aborts the program on a malformed path, which a hand-edited list may hold.
bool isValidPath(const QByteArray& path)
{
    return path.startsWith('/') && path.endsWith('/') && !path.contains("//");
}

// The same keys however spelled: `<Primary><Shift>A` is `<Shift><Control>a`.
QString normalized(const QString& accelerator)
{
    // The set sorts the modifiers and drops repeats, so `<Super><Ctrl>K` and `<Control><Mod4>k`
    // both become `control+super+k`. An unclosed `<` ends the loop and stays in the key part.
    std::set<QString> modifiers;
    QString rest = accelerator.trimmed();
    while (rest.startsWith(QLatin1Char('<'))) {
        const qsizetype end = rest.indexOf(QLatin1Char('>'));
        if (end < 0)
            break;
        QString m = rest.mid(1, end - 1).toLower();
        if (m == QLatin1String("primary") || m == QLatin1String("ctrl") || m == QLatin1String("ctl"))
            m = QStringLiteral("control");
        else if (m == QLatin1String("mod1"))
            m = QStringLiteral("alt");
        else if (m == QLatin1String("mod4"))
            m = QStringLiteral("super");
        modifiers.insert(m);
        rest = rest.mid(end + 1);
    }
    QStringList parts(modifiers.begin(), modifiers.end());
    parts << rest.toLower();
    return parts.join(QLatin1Char('+'));
}

QStringList parsedCommand(const QString& line)
{
    gchar** argv = nullptr;
    // An empty line or an unclosed quote gives an empty list, which equals no command add()
    // builds, since those start with the program.
    if (!g_shell_parse_argv(line.toUtf8().constData(), nullptr, &argv, nullptr))
        return {};
    const Words words(argv);
    return wordsOf(argv);
}

QString stringOf(GSettings* settings, const char* key)
{
    const Text value(g_settings_get_string(settings, key));
    return QString::fromUtf8(value.get());
}
} // namespace

// The desktop's name is a colon-separated list: `ubuntu:GNOME` matches, while `GNOME-Classic`
// alone does not, as whole items are compared.
GnomeCustomShortcuts::GnomeCustomShortcuts(QString currentDesktop, QString program, Store store)
    : onGnome_(currentDesktop.split(QLatin1Char(':')).contains(QLatin1String("GNOME"), Qt::CaseInsensitive)),
      program_(std::move(program)),
      store_(std::move(store))
{
}

bool GnomeCustomShortcuts::available() const
{
    return onGnome_ && Schemas::find(store_.schemaFolder).has_value();
}

QString GnomeCustomShortcuts::settingsPlace() const
{
    return QStringLiteral("Settings \u203a Keyboard \u203a Custom Shortcuts");
}

QString GnomeCustomShortcuts::acceleratorOf(QKeyCombination keys)
{
    return KeySymbols::spelled(keys, {"<Control>", "<Alt>", "<Shift>", "<Super>"}, QString());
}

QString GnomeCustomShortcuts::commandLineOf(const QStringList& words)
{
    QStringList quoted;
    for (const QString& word : words) {
        // Each word is quoted by itself, so the words `a b` and `c` become `'a b' 'c'` and
        // parsedCommand() splits them into the same two again.
        const Text q(g_shell_quote(word.toUtf8().constData()));
        quoted << QString::fromUtf8(q.get());
    }
    return quoted.join(QLatin1Char(' '));
}

Result<std::vector<DesktopShortcutOutcome>> GnomeCustomShortcuts::add(const std::vector<DesktopShortcut>& shortcuts)
{
    std::optional<Schemas> schemas = onGnome_ ? Schemas::find(store_.schemaFolder) : std::nullopt;
    if (!schemas)
        return Error{"GNOME's keyboard settings are not installed here."};
    // Both calls return a reference that the caller owns, so one Object can hold either.
    Object backend(store_.keyFile.isEmpty()
                       ? G_OBJECT(g_settings_backend_get_default())
                       : G_OBJECT(g_keyfile_settings_backend_new(QFile::encodeName(store_.keyFile).constData(), "/",
                                                                 nullptr)));
    auto open = [&](GSettingsSchema* schema, const char* path) {
        // The list schema has a fixed path and takes null; the relocatable entry schema needs a
        // path for every entry.
        return Object(G_OBJECT(g_settings_new_full(schema, G_SETTINGS_BACKEND(backend.get()), path)));
    };
    const Object list = open(schemas->list.get(), nullptr);
    const Words listed(g_settings_get_strv(settingsOf(list), "custom-keybindings"));
    QStringList paths = wordsOf(listed.get());

    // What the user's own entries bind and run.
    std::set<QString> boundKeys;
    std::vector<QStringList> commands;
    for (const QString& path : paths) {
        const QByteArray p = path.toUtf8();
        // Skipped for reading only: the path stays in `paths` and is written back with the list.
        if (!isValidPath(p))
            continue;
        const Object entry = open(schemas->entry.get(), p.constData());
        boundKeys.insert(normalized(stringOf(settingsOf(entry), "binding")));
        commands.push_back(parsedCommand(stringOf(settingsOf(entry), "command")));
    }

    std::vector<DesktopShortcutOutcome> outcomes;
    QStringList added;
    int next = 0;
    for (const DesktopShortcut& shortcut : shortcuts) {
        const QStringList command = QStringList{program_} + shortcut.arguments;
        const QString accelerator = acceleratorOf(shortcut.keys);
        // Tested before the keys, so a command the user has since bound to other keys is not added
        // twice, and its wanted keys stay free for later shortcuts.
        if (std::find(commands.begin(), commands.end(), command) != commands.end()) {
            outcomes.push_back(DesktopShortcutOutcome::alreadyThere);
            continue;
        }
        if (accelerator.isEmpty()) {
            outcomes.push_back(DesktopShortcutOutcome::keysUnnamed);
            continue;
        }
        // The insert both tests and reserves the keys: of two shortcuts in one call with the same
        // keys, the second is reported as taken.
        if (!boundKeys.insert(normalized(accelerator)).second) {
            outcomes.push_back(DesktopShortcutOutcome::keysTaken);
            continue;
        }
        QString path;
        // With custom0 and custom2 listed, the first new entry gets custom1 and the second
        // custom3.
        do
            path = QString::fromLatin1(kEntryFolder) + QStringLiteral("custom%1/").arg(next++);
        while (paths.contains(path) || added.contains(path));
        const Object entry = open(schemas->entry.get(), path.toUtf8().constData());
        // All three keys are set, so values left at this path by an entry no longer listed do not
        // show through. The setters return false for a key that is not writable.
        const bool written = g_settings_set_string(settingsOf(entry), "name", shortcut.name.toUtf8().constData())
                             && g_settings_set_string(settingsOf(entry), "command",
                                                      commandLineOf(command).toUtf8().constData())
                             && g_settings_set_string(settingsOf(entry), "binding", accelerator.toUtf8().constData());
        // Entries written before this point are not in the list yet.
        if (!written)
            return Error{"GNOME's keyboard settings cannot be changed here."};
        commands.push_back(command);
        added << path;
        outcomes.push_back(DesktopShortcutOutcome::added);
    }
    if (!added.isEmpty()) {
        // Listed last: the desktop binds an entry as soon as the list names it.
        QList<QByteArray> bytes;
        for (const QString& path : paths + added)
            bytes << path.toUtf8();
        // These pointers refer into `bytes`, which must be complete before they are taken and
        // outlive the call below; the closing null marks the array's end.
        std::vector<const gchar*> words;
        for (const QByteArray& b : bytes)
            words.push_back(b.constData());
        words.push_back(nullptr);
        if (!g_settings_set_strv(settingsOf(list), "custom-keybindings", words.data()))
            return Error{"GNOME's keyboard settings cannot be changed here."};
        // Setters may return before the value is stored; this waits for the default backend's
        // pending writes, so they are not lost if the program exits soon after.
        g_settings_sync();
    }
    // One outcome per shortcut, in the order given.
    return outcomes;
}

} // namespace quorvel
