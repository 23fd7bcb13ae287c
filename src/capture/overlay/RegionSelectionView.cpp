#include "RegionSelectionView.h"

#include "OverlayPanel.h"
#include "RegionSelectionController.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quorvel {

namespace {
const QColor kDim = QColor::fromRgbF(0, 0, 0, 0.25);
const QColor kHintBubble = QColor::fromRgbF(0, 0, 0, 0.72);
const QColor kLabelBubble = QColor::fromRgbF(0, 0, 0, 0.7);

QFont systemFont(int pixelSize, QFont::Weight weight)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}
} // namespace

RegionSelectionView::RegionSelectionView(RegionSelectionController* controller, std::optional<QString> hint,
                                         const Screen& screen, QPixmap snapshot)
    : controller_(controller), hint_(std::move(hint)), screen_(screen), snapshot_(std::move(snapshot))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);
    resize(int(std::lround(screen.frame.width)), int(std::lround(screen.frame.height)));
}

QFont RegionSelectionView::hintFont() { return systemFont(14, QFont::Medium); }
// Digits of the usual system fonts are of one width already, so the label
// does not jitter while the numbers change.
QFont RegionSelectionView::labelFont() { return systemFont(12, QFont::Medium); }

std::optional<QRectF> RegionSelectionView::selection() const
{
    if (!dragStart_ || !dragCurrent_)
        return std::nullopt;
    return QRectF(*dragStart_, *dragCurrent_).normalized();
}

Rect RegionSelectionView::toGlobal(const QRectF& local) const
{
    const Rect& f = screen_.frame;
    return Rect{f.minX() + local.x(), f.maxY() - local.bottom(), local.width(), local.height()};
}

QString RegionSelectionView::sizeText(const QRectF& selection)
{
    return QStringLiteral("%1 \u00D7 %2").arg(qint64(selection.width())).arg(qint64(selection.height()));
}

QRectF RegionSelectionView::sizeLabelRect(const QRectF& s, const QSizeF& label, const QSizeF& bounds)
{
    double x = s.right() - label.width() - 10;
    double top = s.bottom() + 15;
    if (top + label.height() > bounds.height())
        top = s.bottom() - 5 - label.height();
    if (x < 0)
        x = s.left();
    return QRectF(QPointF(x, top), label);
}

QRectF RegionSelectionView::hintTextRect(const QSizeF& text, const QSizeF& bounds)
{
    return QRectF(QPointF(bounds.width() / 2 - text.width() / 2, 64), text);
}

QRectF RegionSelectionView::hintBubbleRect(const QRectF& text)
{
    return text.adjusted(-12, -6, 12, 6);
}

QRegion RegionSelectionView::hintDamage() const
{
    if (!hint_)
        return {};
    const QFontMetricsF metrics(hintFont());
    const QRectF text = hintTextRect(QSizeF(metrics.horizontalAdvance(*hint_), metrics.height()), size());
    return QRegion(hintBubbleRect(text).adjusted(-2, -2, 2, 2).toAlignedRect());
}

std::function<void()> RegionSelectionView::prefill(QImage& surface)
{
    if (dragStart_)
        return {};
    return frame_.prepare(surface, size(), snapshot_.toImage(), kDim, true, hintDamage());
}

bool RegionSelectionView::event(QEvent* event)
{
    if (frame_.makesEventNeedless(*event, size()))
        return true;
    return QWidget::event(event);
}

void RegionSelectionView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (!frame_.beginPaint(painter, *event))
        return;
    painter.drawPixmap(QPointF(0, 0), snapshot_);
    painter.setRenderHint(QPainter::Antialiasing);

    const std::optional<QRectF> s = selection();
    QPainterPath dim;
    dim.setFillRule(Qt::OddEvenFill);
    dim.addRect(rect());
    if (s)
        dim.addRect(*s);
    painter.fillPath(dim, kDim);

    if (hint_ && !dragStart_)
        drawHint(painter);
    if (s)
        drawSelection(painter, *s);
}

void RegionSelectionView::drawHint(QPainter& painter)
{
    const QFont font = hintFont();
    const QFontMetricsF metrics(font);
    const QRectF text = hintTextRect(QSizeF(metrics.horizontalAdvance(*hint_), metrics.height()), size());
    const QRectF bubble = hintBubbleRect(text);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kHintBubble);
    painter.drawRoundedRect(bubble, bubble.height() / 2, bubble.height() / 2);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, *hint_);
}

void RegionSelectionView::drawSelection(QPainter& painter, const QRectF& s)
{
    // The one-point line lies just outside the selected pixels.
    painter.setPen(QPen(Qt::white, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(s.adjusted(-0.5, -0.5, 0.5, 0.5));

    const QString text = sizeText(s);
    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    const QRectF label = sizeLabelRect(s, QSizeF(metrics.horizontalAdvance(text), metrics.height()), size());
    painter.setPen(Qt::NoPen);
    painter.setBrush(kLabelBubble);
    painter.drawRoundedRect(label.adjusted(-5, -2.5, 5, 2.5), 4, 4);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(label, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

// What a drag frame changes: the selection with its outline, and the label.
QRegion RegionSelectionView::damage() const
{
    const std::optional<QRectF> s = selection();
    if (!s)
        return {};
    const QFontMetricsF metrics(labelFont());
    const QString text = sizeText(*s);
    const QRectF label = sizeLabelRect(*s, QSizeF(metrics.horizontalAdvance(text), metrics.height()), size());
    QRegion region(s->adjusted(-2, -2, 2, 2).toAlignedRect());
    region += label.adjusted(-7, -5, 7, 5).toAlignedRect();
    return region;
}

void RegionSelectionView::mouseDown(QPointF point)
{
    frame_.forget(); // from now on every change is painted
    dragStart_ = point;
    dragCurrent_ = point;
    update(); // the hint goes, if there is one
}

void RegionSelectionView::mouseDragged(QPointF point)
{
    if (!dragStart_)
        return;
    const QRegion before = damage();
    dragCurrent_ = point;
    update(before + damage());
}

void RegionSelectionView::mouseUp(QPointF point)
{
    if (!dragStart_)
        return;
    dragCurrent_ = point;
    const Rect global = toGlobal(*selection());
    if (controller_)
        controller_->finish(global, screen_);
}

// The pointer is grabbed by one panel, so events may arrive at any view, in
// that view's points wherever the pointer is; the controller sends each to
// the view under the pointer, or to the one dragging.
void RegionSelectionView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    if (controller_)
        controller_->mousePressed(OverlayPanel::nativePosition(this, event->position()));
    else
        mouseDown(event->position());
}

void RegionSelectionView::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (controller_)
        controller_->mouseMoved(OverlayPanel::nativePosition(this, event->position()));
    else
        mouseDragged(event->position());
}

void RegionSelectionView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    if (controller_)
        controller_->mouseReleased(OverlayPanel::nativePosition(this, event->position()));
    else
        mouseUp(event->position());
}

void RegionSelectionView::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    if (event->key() == Qt::Key_Escape && controller_)
        controller_->finish(std::nullopt, std::nullopt);
}

} // namespace quorvel
