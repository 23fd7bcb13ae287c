#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

namespace quorvel {

// Where the editor's window goes on the monitor it belongs to, once its real
// size is known: centred in the monitor's available area and wholly inside
// it, made smaller where the monitor is smaller, never below what its
// contents need. All in the window system's coordinates (Qt's
// device-independent pixels), so the monitor's scale is already in
// `available`.
class EditorPlacement {
public:
    // `wanted`: the window's size without decorations; `minimum`: the least
    // its contents allow; `frame`: the window manager's decorations around it
    // (none when not known yet). Returns the geometry to give the window, its
    // decorations left out. Where even `minimum` is wider or taller than the
    // monitor, the right and top edges stay on it: Done, Save and the title
    // bar are there.
    static QRect place(QSize wanted, QSize minimum, QMargins frame, const QRect& available);
};

} // namespace quorvel
