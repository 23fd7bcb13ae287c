/*
 * Turns launching at login on and off by writing or removing a desktop entry in the autostart
 * folder. The file is the only state: status() reads it anew at each call, and both registerItem()
 * and unregisterItem() ask it before they touch anything. A marker line in the entry tells one
 * written here from one the user made, which is neither replaced nor removed.
 */
#include "XdgLoginItemService.h"

#include "XdgStandardPaths.h"

#include "core/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace quorvel {

namespace {
// Written by registerItem() and looked for by status(); with another name, entries already on disk
// would count as the user's, and could be neither renewed nor removed here.
const QString kMarker = QStringLiteral("X-Quorvel-LoginItem");
}

XdgLoginItemService::XdgLoginItemService(QString autostartFile, QString executable)
    : file_(std::move(autostartFile)), executable_(std::move(executable))
{
}

QString XdgLoginItemService::defaultAutostartFile()
{
    return XdgStandardPaths::configHome() + QStringLiteral("/autostart/quorvel.desktop");
}

// Escapes in layers, and the order matters: quoting first, then percent signs, then backslashes,
// which also doubles those the quoting added. For example, /opt/a b/5%$x becomes "/opt/a
// b/5%%\\$x", quotes included.
QString XdgLoginItemService::execValue(const QString& program)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool needsQuotes = false;
    for (QChar c : program)
        if (reserved.contains(c))
            needsQuotes = true;
    QString arg;
    if (needsQuotes) {
        arg = QStringLiteral("\"");
        for (QChar c : program) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
                arg += QLatin1Char('\\');
            arg += c;
        }
        arg += QLatin1Char('"');
    } else {
        arg = program;
    }
    // A lone percent sign would start a field code. It calls for no quotes, so a%b simply becomes
    // a%%b.
    arg.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // The key's value is itself a string with backslash escapes.
    arg.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return arg;
}

LoginItemStatus XdgLoginItemService::status()
{
    const QFileInfo info(file_);
    // exists() is false for a dangling link, yet the name is taken; such a link goes on to
    // notFound below.
    if (!info.exists() && !info.isSymLink())
        return LoginItemStatus::notRegistered;
    QFile file(file_);
    // Only a regular file can be an entry; anything else would not even be read.
    if (!info.isFile() || info.size() > 64 * 1024 || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return LoginItemStatus::notFound;
    bool ours = false, disabled = false;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Skips group headers, blank lines and lines with nothing before the equals sign.
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed(), value = line.mid(eq + 1).trimmed();
        if (key == kMarker && value == QLatin1String("true"))
            ours = true;
        if ((key == QLatin1String("Hidden") && value == QLatin1String("true")) ||
            (key == QLatin1String("X-GNOME-Autostart-enabled") && value == QLatin1String("false")))
            disabled = true;
    }
    // Comes before the disabled check, so a user's own entry that is switched off still counts as
    // not registered.
    if (!ours)
        return LoginItemStatus::notRegistered;
    // Turned off in the desktop's own settings: registering again turns it back on.
    return disabled ? LoginItemStatus::requiresApproval : LoginItemStatus::enabled;
}

Status XdgLoginItemService::registerItem()
{
    const QFileInfo info(file_);
    // An entry the user wrote is theirs: never overwritten.
    if ((info.exists() || info.isSymLink()) && status() == LoginItemStatus::notRegistered)
        return Error{"A launcher entry named " + info.fileName().toStdString() +
                     " that Quorvel did not write already exists."};
    // Enabled and switched-off entries of ours both pass and are written again, which also brings
    // the program's path up to date.
    if (status() == LoginItemStatus::notFound)
        return Error{"The launcher entry " + info.fileName().toStdString() + " cannot be read."};
    if (!QDir().mkpath(info.absolutePath()))
        return Error{"The autostart folder could not be created."};
    QString text;
    QTextStream out(&text);
    // The whole entry is replaced, so a Hidden=true line in the old one goes with it.
    out << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Name=Quorvel\n"
        << "Comment=Screenshots from the tray\n"
        << "Exec=" << execValue(executable_) << "\n"
        << "Icon=quorvel\n"
        << "Terminal=false\n"
        << "X-GNOME-Autostart-enabled=true\n"
        << kMarker << "=true\n";
    out.flush();
    return AtomicFile::write(text.toUtf8(), file_);
}

Status XdgLoginItemService::unregisterItem()
{
    // Only our own entry is ever removed.
    const LoginItemStatus now = status();
    // Covers both no file at all and an entry without the marker; one of ours that is switched off
    // is still removed below.
    if (now == LoginItemStatus::notRegistered)
        return Error{"Quorvel is not set to launch at login."};
    if (now == LoginItemStatus::notFound)
        return Error{"The launcher entry " + QFileInfo(file_).fileName().toStdString() + " cannot be read."};
    if (!QFile::remove(file_))
        return Error{"The autostart entry could not be removed."};
    return success();
}

} // namespace quorvel
