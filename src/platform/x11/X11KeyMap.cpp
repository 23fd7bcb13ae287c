#include "X11KeyMap.h"

#include "platform/HotKeyService.h"

#include <xcb/xcb.h>

#include <array>
#include <utility>

namespace quorvel::X11KeyMap {

std::optional<std::uint32_t> keysymFor(std::uint32_t code)
{
    // Positions on the main keyboard; keysyms of digits and lower-case letters are their ASCII codes.
    static constexpr std::array<std::pair<std::uint32_t, char>, 36> table{{
        {18, '1'}, {19, '2'}, {20, '3'}, {21, '4'}, {23, '5'}, {22, '6'}, {26, '7'}, {28, '8'}, {25, '9'},
        {29, '0'}, {0, 'a'},  {11, 'b'}, {8, 'c'},  {2, 'd'},  {14, 'e'}, {3, 'f'},  {5, 'g'},  {4, 'h'},
        {34, 'i'}, {38, 'j'}, {40, 'k'}, {37, 'l'}, {46, 'm'}, {45, 'n'}, {31, 'o'}, {35, 'p'}, {12, 'q'},
        {15, 'r'}, {1, 's'},  {17, 't'}, {32, 'u'}, {9, 'v'},  {13, 'w'}, {7, 'x'},  {16, 'y'}, {6, 'z'},
    }};
    for (const auto& [vk, ch] : table)
        if (vk == code)
            return std::uint32_t(ch);
    return std::nullopt;
}

std::uint16_t x11Modifiers(std::uint32_t m)
{
    std::uint16_t x = 0;
    if (m & HotKeyModifier::control)
        x |= XCB_MOD_MASK_CONTROL;
    if (m & HotKeyModifier::shift)
        x |= XCB_MOD_MASK_SHIFT;
    if (m & HotKeyModifier::option)
        x |= XCB_MOD_MASK_1;
    if (m & HotKeyModifier::command)
        x |= XCB_MOD_MASK_4;
    return x;
}

} // namespace quorvel::X11KeyMap
