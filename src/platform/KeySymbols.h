#pragma once

#include <QKeyCombination>
#include <QString>

namespace quorvel {

// Keys by their xkb keysym names, which desktops use for shortcuts.
class KeySymbols {
public:
    // A letter by its lower-case symbol, the one its key carries unshifted;
    // empty for a key outside the digits, letters and function keys.
    static QString nameOf(Qt::Key key);

    // A desktop's words for the modifiers.
    struct ModifierWords {
        const char* control;
        const char* alt;
        const char* shift;
        const char* meta;
    };
    // The modifiers in that order, then the key's name, joined by
    // `separator`; empty when the keys hold one the desktop cannot name.
    static QString spelled(QKeyCombination keys, const ModifierWords& words, const QString& separator);
};

} // namespace quorvel
