#pragma once

#include "core/Result.h"

#include <QKeyCombination>
#include <QString>
#include <QStringList>

#include <vector>

namespace quorvel {

// A shortcut the desktop itself runs: the keys start the program with these
// arguments (`quorvel area`), so a press reaches the running instance.
struct DesktopShortcut {
    QString name; // as the desktop's settings list it
    QStringList arguments;
    QKeyCombination keys;
};

enum class DesktopShortcutOutcome {
    added,
    alreadyThere, // the same command is bound already: a second offer adds nothing
    keysTaken, // another of the user's shortcuts has the keys; it is left alone
    keysUnnamed, // the desktop has no name for the keys
};

// The desktop's own keyboard settings, where no global-shortcut mechanism
// works for the program but its settings take shortcuts that run a command.
class DesktopShortcuts {
public:
    virtual ~DesktopShortcuts() = default;
    virtual bool available() const = 0;
    // Where the user finds them afterwards, in the desktop's words.
    virtual QString settingsPlace() const = 0;
    // Adds the shortcuts beside the user's own, one outcome per shortcut in
    // order. Blocking: run off the main thread.
    virtual Result<std::vector<DesktopShortcutOutcome>> add(const std::vector<DesktopShortcut>& shortcuts) = 0;
};

} // namespace quorvel
