#include "X11KeyMap.h"

#include <X11/keysym.h>
#include <xcb/xcb.h>

namespace quorvel::X11KeyMap {

std::optional<std::uint32_t> keysymFor(Qt::Key key)
{
    // Digits and letters are named by their ASCII codes in both; a letter's
    // key carries the lower-case symbol, the capital one is its shifted level.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return std::uint32_t(XK_0 + (key - Qt::Key_0));
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return std::uint32_t(XK_a + (key - Qt::Key_A));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return std::uint32_t(XK_F1 + (key - Qt::Key_F1));
    return std::nullopt;
}

std::optional<std::uint16_t> x11Modifiers(Qt::KeyboardModifiers modifiers)
{
    if (modifiers & ~(Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier))
        return std::nullopt;
    std::uint16_t x = 0;
    if (modifiers & Qt::ControlModifier)
        x |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Qt::ShiftModifier)
        x |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Qt::AltModifier)
        x |= XCB_MOD_MASK_1;
    if (modifiers & Qt::MetaModifier)
        x |= XCB_MOD_MASK_4;
    return x;
}

} // namespace quorvel::X11KeyMap
