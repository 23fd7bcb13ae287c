/*
 * Draws the picker's wash and highlight on one screen and passes presses, moves and Escape on to
 * the controller, which decides what they mean. The highlight comes back through setHighlighted,
 * which marks the old and new areas as stale and asks for a repaint; paintEvent then draws it.
 * highlightRect serves the repaint region, the prefill and the painting alike, so the three agree
 * on where the frame lies.
 */
#include "WindowPickerView.h"

#include "WindowPickerController.h"

#include "capture/overlay/OverlayPanel.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {
const QColor kWash = QColor::fromRgbF(0, 0, 0, 0.15);
const QColor kCaptionBubble = QColor::fromRgbF(0, 0, 0, 0.65);
} // namespace

WindowPickerView::WindowPickerView(WindowPickerController* picker, const Screen& screen, double primaryScreenMaxY,
                                   QPixmap backdrop)
    : picker_(picker), screen_(screen), primaryScreenMaxY_(primaryScreenMaxY), backdrop_(std::move(backdrop))
{
    // Stops Qt from erasing before a paint. That needs an opaque backdrop underneath: the wash
    // alone is see-through.
    if (!backdrop_.isNull())
        setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, Qt reports moves only while a button is held, and the highlight would not
    // follow the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    resize(int(std::lround(screen.frame.width)), int(std::lround(screen.frame.height)));
}

bool WindowPickerView::setHighlighted(const std::optional<WindowInfo>& window)
{
    // Windows are compared by ID alone, so a new frame or title under the same ID does not redraw.
    const bool same = window.has_value() == highlighted_.has_value() &&
                      (!window || window->windowID == highlighted_->windowID);
    if (same)
        return false;
    // Only the old and the new frame change.
    QRegion dirty;
    // The 3-point border is centred on the frame's edge and reaches 1.5 points outside it; the
    // margin of 3 covers that and its smoothed edge.
    auto add = [&](const std::optional<WindowInfo>& w) {
        if (w)
            dirty += highlightRect(w->frame, primaryScreenMaxY_, screen_).adjusted(-3, -3, 3, 3).toAlignedRect();
    };
    add(highlighted_);
    add(window);
    highlighted_ = window;
    frame_.invalidate(dirty);
    update(dirty);
    return true;
}

std::function<void()> WindowPickerView::prefill(QImage& surface)
{
    if (backdrop_.isNull())
        return {};
    QRegion leftOut;
    if (highlighted_)
        leftOut = highlightRect(highlighted_->frame, primaryScreenMaxY_, screen_).adjusted(-3, -3, 3, 3).toAlignedRect();
    // The pixmap becomes an image here, before the work goes to another thread, as QPixmap belongs
    // to the GUI thread.
    return frame_.prepare(surface, size(), backdrop_.toImage(), kWash, false, leftOut);
}

QRectF WindowPickerView::highlightRect(const Rect& frame, double primaryScreenMaxY, const Screen& screen)
{
    // Window list (y down from the primary's top) → global (y up) → this screen (y down).
    const double globalMinY = primaryScreenMaxY - frame.maxY();
    // With the primary's top at 1080, a window at y 100, 200 high, has its global bottom at 780. A
    // screen whose top is at 1380 shows it at 1380 − 980 = 400.
    const double top = screen.frame.maxY() - (globalMinY + frame.height);
    return QRectF(frame.x - screen.frame.minX(), top, frame.width, frame.height);
}

QString WindowPickerView::captionText(const WindowInfo& window)
{
    QString text = window.applicationName.empty() ? QStringLiteral("Window")
                                                  : QString::fromStdString(window.applicationName);
    if (!window.title.empty())
        text += QStringLiteral(" \u2014 ") + QString::fromStdString(window.title);
    return text;
}

QFont WindowPickerView::captionFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    return font;
}

WindowPickerView::Caption WindowPickerView::captionLayout(const QRectF& h, const QSizeF& text)
{
    // 24 is 8 points of padding and 4 of clearance per side: a highlight 200 wide limits the text
    // to 176 and the bubble to 192. The highlight must be wider than 24.
    const double cw = std::min(text.width(), h.width() - 24);
    const double th = text.height();
    const QRectF bubble(h.center().x() - cw / 2 - 8, h.center().y() - th / 2 - 4, cw + 16, th + 8);
    // Two points above the bubble's lower edge, as the text sits on it.
    return Caption{bubble, QRectF(bubble.x() + 8, bubble.y() + 6, cw, th)};
}

bool WindowPickerView::event(QEvent* event)
{
    if (frame_.makesEventNeedless(*event, size()))
        return true;
    return QWidget::event(event);
}

void WindowPickerView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (!frame_.beginPaint(painter, *event))
        return;
    if (!backdrop_.isNull())
        painter.drawPixmap(QPointF(0, 0), backdrop_);
    painter.fillRect(rect(), kWash);
    // picker_ turns null when the controller is destroyed; the view then shows no highlight.
    if (!picker_ || !highlighted_)
        return;
    const QRectF h = highlightRect(highlighted_->frame, primaryScreenMaxY_, screen_);
    if (!h.intersects(QRectF(rect())))
        return; // on another screen
    painter.setRenderHint(QPainter::Antialiasing);

    QColor accent = palette().color(QPalette::Highlight);
    QPainterPath frame;
    frame.addRoundedRect(h, 8, 8);
    QColor fill = accent;
    fill.setAlphaF(0.3f);
    painter.fillPath(frame, fill);
    accent.setAlphaF(1.0f);
    painter.strokePath(frame, QPen(accent, 3.0));

    const QString text = captionText(*highlighted_);
    const QFont font = captionFont();
    const QFontMetricsF metrics(font);
    const Caption caption = captionLayout(h, QSizeF(metrics.horizontalAdvance(text), metrics.height()));
    painter.setPen(Qt::NoPen);
    painter.setBrush(kCaptionBubble);
    painter.drawRoundedRect(caption.bubble, 6, 6);
    // What does not fit on the one line is left out.
    painter.save();
    // The rectangle is one line high, so wrapped words fall below it and are clipped; save and
    // restore keep the clip from later drawing.
    painter.setClipRect(caption.text);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(caption.text, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
    painter.restore();
}

void WindowPickerView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    // The button is not passed on, so a press of any button counts as the choice.
    if (picker_)
        picker_->mousePressed(OverlayPanel::nativePosition(this, *event, picker_->pointerPositions()));
    else
        QApplication::beep();
}

void WindowPickerView::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (picker_)
        picker_->mouseMoved(OverlayPanel::nativePosition(this, *event, picker_->pointerPositions()));
}

void WindowPickerView::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    if (event->key() == Qt::Key_Escape && picker_)
        picker_->finish(std::nullopt);
}

} // namespace quorvel
