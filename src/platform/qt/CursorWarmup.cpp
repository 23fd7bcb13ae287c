#include "CursorWarmup.h"

#include <QCursor>
#include <QWindow>

namespace quorvel {

void warmUpCursors(std::initializer_list<Qt::CursorShape> shapes)
{
    // Never shown: a created window is enough for Qt to load and set a shape.
    QWindow window;
    window.setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
    window.setGeometry(0, 0, 1, 1);
    window.create();
    for (const Qt::CursorShape shape : shapes)
        window.setCursor(shape);
}

} // namespace quorvel
