/*
 * Draws the dark card of the scrolling panel and turns its buttons and keys into callbacks. The
 * constructor places the labels and buttons at fixed positions inside the card. Clicks and key
 * presses look at onCancel, onDone and onEscape when they happen, so these can be set after
 * construction, and an unset one is skipped.
 */
#include "ScrollHUDView.h"

#include "FirstMouseButton.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

namespace quorvel {

namespace {
// Frames are laid out from the card's bottom-left corner; Qt counts from the top.
QRect fromBottom(int x, int y, int w, int h)
{
    // y + h is the height of the top edge above the card's bottom. For y = 12 and h = 28, the Qt
    // rectangle starts 40 pixels above the bottom edge.
    return QRect(x, ScrollHUDView::kHeight - y - h, w, h);
}

// The parent owns the label, so the pointers kept by the view need no deleting.
QLabel* label(QWidget* parent, const QString& text, int pixelSize, bool semibold, QColor colour, QRect frame)
{
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPixelSize(pixelSize);
    f.setWeight(semibold ? QFont::DemiBold : QFont::Normal);
    f.setStyleHint(QFont::SansSerif);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    l->setGeometry(frame);
    // Keeps Qt from guessing the format, so text that looks like markup is shown as it stands.
    l->setTextFormat(Qt::PlainText);
    return l;
}
} // namespace

ScrollHUDView::ScrollHUDView(QWidget* parent) : QWidget(parent)
{
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_TranslucentBackground);
    label(this, QStringLiteral("Scrolling Capture"), 13, true, Qt::white, fromBottom(14, 87, 272, 18));
    status_ = label(this, QStringLiteral("Scroll down through the content\u2026"), 12, false, QColor(255, 255, 255, 217),
                    fromBottom(14, 67, 272, 16));
    // Starts empty but has its place reserved, so a hint that comes or goes moves nothing else.
    hint_ = label(this, QString(), 11, false, QColor(0xff, 0x95, 0x00), fromBottom(14, 48, 272, 15));
    cancel_ = new FirstMouseButton(QStringLiteral("Cancel"), QColor(255, 255, 255, 41), QColor(255, 255, 255, 230),
                                   false, this);
    cancel_->setGeometry(fromBottom(102, 12, 88, 28));
    done_ = new FirstMouseButton(QStringLiteral("Done"), palette().color(QPalette::Highlight), Qt::white, true, this);
    // Cancel ends at 102 + 88 = 190, which leaves a gap of 8. Done ends at 198 + 88 = 286, in line
    // with the labels at 14 + 272.
    done_->setGeometry(fromBottom(198, 12, 88, 28));
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (onCancel)
            onCancel();
    });
    connect(done_, &QPushButton::clicked, this, [this] {
        if (onDone)
            onDone();
    });
}

void ScrollHUDView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 199)); // black at 0.78
    // The window is translucent, so the corners outside the rounding stay clear.
    p.drawRoundedRect(QRectF(rect()), 10, 10);
}

void ScrollHUDView::keyPressEvent(QKeyEvent* event)
{
    // With no callback set, the key falls through to QWidget, which ignores it and lets it go on
    // to the parent.
    if (event->key() == Qt::Key_Escape && onEscape) {
        onEscape();
        return;
    }
    // Qt reports the main key as Return and the one on the keypad as Enter.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && onDone) {
        onDone();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace quorvel
