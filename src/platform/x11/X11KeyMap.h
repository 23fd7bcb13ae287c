#pragma once

#include <cstdint>
#include <optional>

namespace quorvel::X11KeyMap {

// The keysym for one of the program's virtual key codes (digit row and letters).
std::optional<std::uint32_t> keysymFor(std::uint32_t virtualKeyCode);
// Program modifier bits to X11 state bits: control, shift, option → Alt (Mod1), command → Super (Mod4).
std::uint16_t x11Modifiers(std::uint32_t modifiers);

} // namespace quorvel::X11KeyMap
