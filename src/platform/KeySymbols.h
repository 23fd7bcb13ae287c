#pragma once

#include <QString>

namespace quorvel {

// Keys by their xkb keysym names, which desktops use for shortcuts.
class KeySymbols {
public:
    // A letter by its lower-case symbol, the one its key carries unshifted;
    // empty for a key outside the digits, letters and function keys.
    static QString nameOf(Qt::Key key);
};

} // namespace quorvel
