#pragma once

#include <Qt>

#include <cstdint>
#include <optional>

namespace quorvel::X11KeyMap {

// The keysym a key carries unshifted: digits, letters and F1 to F35.
std::optional<std::uint32_t> keysymFor(Qt::Key key);
// Qt modifiers to X11 state bits: Alt is Mod1 and Meta (Super) Mod4; absent
// when one of them has no place in a key grab (keypad, group switch).
std::optional<std::uint16_t> x11Modifiers(Qt::KeyboardModifiers modifiers);

} // namespace quorvel::X11KeyMap
