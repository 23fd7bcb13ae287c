/*
 * A rounded button that paints itself entirely from the two colours it is given, so the widget
 * style has no part in its look.
 */
#include "FirstMouseButton.h"

#include <QPainter>

namespace quorvel {

FirstMouseButton::FirstMouseButton(const QString& title, QColor background, QColor text, bool semibold,
                                   QWidget* parent)
    : QPushButton(title, parent), background_(background), text_(text)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setFlat(true);
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(semibold ? QFont::DemiBold : QFont::Normal);
    setFont(f);
}

void FirstMouseButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // darker(130) divides the brightness by 1.3, taking 255 to about 196. This is the one visible
    // sign of a press, since nothing else here depends on the button's state.
    p.setBrush(isDown() ? background_.darker(130) : background_);
    p.drawRoundedRect(QRectF(rect()), 6, 6);
    p.setPen(text_);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace quorvel
