/*
 * Builds the frameless, translucent top-level window around one ScrollHUDView, which fills it from
 * edge to edge and does the drawing.
 */
#include "ScrollHUDPanel.h"

#include "ScrollHUDView.h"

#include <QVBoxLayout>

namespace quorvel {

ScrollHUDPanel::ScrollHUDPanel()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    // Covers the moment of showing, while the window flag above refuses the focus afterwards.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QStringLiteral("Quorvel Scrolling Capture"));
    view_ = new ScrollHUDView(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    setFixedSize(ScrollHUDView::kWidth, ScrollHUDView::kHeight);
}

} // namespace quorvel
