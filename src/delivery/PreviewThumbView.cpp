#include "PreviewThumbView.h"

#include <QBitmap>
#include <QContextMenuEvent>
#include <QMenu>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

namespace quorvel {

PreviewThumbView::PreviewThumbView(const Image& image, std::function<void()> onClick, QImage prepared)
    : QWidget(nullptr,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      image_(image.toQImage()),
      prepared_(std::move(prepared)),
      onClick_(std::move(onClick))
{
    // Never takes the keyboard from the application in front.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setWindowTitle(QStringLiteral("Quorvel Preview"));
}

QImage PreviewThumbView::scaledPicture(const QImage& source, QSize target)
{
    // Two steps: a smooth scaling of a 4K capture straight down would take
    // tens of milliseconds.
    QImage picture = source;
    if (picture.width() > target.width() * 4)
        picture = picture.scaled(target * 4, Qt::KeepAspectRatio, Qt::FastTransformation);
    // `target` has the capture's proportions already; exactly that size lets
    // a picture made beforehand be recognised as the one the window wants.
    return picture.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void PreviewThumbView::setPicture(const Image& image, QImage prepared)
{
    image_ = image.toQImage();
    prepared_ = std::move(prepared);
    fitPicture();
    update();
}

void PreviewThumbView::fitPicture()
{
    // The picture is scaled once per size, not at every paint.
    const qreal ratio = devicePixelRatioF();
    const QSize target = (QSizeF(image_.size()).scaled(QSizeF(size()) * ratio, Qt::KeepAspectRatio)).toSize();
    if (image_.isNull() || target.isEmpty()) {
        scaled_ = {};
        return;
    }
    scaled_ = prepared_.size() == target ? prepared_ : scaledPicture(image_, target);
    scaled_.setDevicePixelRatio(ratio);
}

void PreviewThumbView::resizeEvent(QResizeEvent*)
{
    reshape();
}

bool PreviewThumbView::event(QEvent* event)
{
    // The window kept for the next thumbnail may come back on a screen of
    // another scale at the same size in points: no resize then, yet the
    // picture and the shape the window system holds are in the old screen's
    // pixels (a quarter of the window, going from 1 to 2).
    if (event->type() == QEvent::ScreenChangeInternal)
        reshape();
    if (event->type() == QEvent::Enter && onHover_)
        onHover_();
    return QWidget::event(event);
}

void PreviewThumbView::reshape()
{
    fitPicture();

    // A shaped window rounds the corners even without a compositing manager.
    // Qt hands the shape to the window system in device pixels when it is
    // set, so it is set anew (an equal mask would be skipped).
    clearMask();
    QBitmap mask(size());
    mask.fill(Qt::color0);
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(Qt::color1);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(rect(), cornerRadius, cornerRadius);
    p.end();
    setMask(mask);
}

void PreviewThumbView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The window's shape cuts the corners; a rounded clip here as well would
    // let the dark panel show through the curve's softened edge.
    p.fillRect(rect(), QColor(0x20, 0x20, 0x20));
    // The whole capture, centred, its aspect ratio kept.
    QSizeF fitted = QSizeF(image_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                        fitted.height());
    // To whole pixels: a sliver of the dark panel left by rounding would show
    // along an edge and through the corners' softened curve.
    p.drawImage(QRectF(target.toAlignedRect()), scaled_);
    p.setPen(QPen(QColor(255, 255, 255, 204), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
}

void PreviewThumbView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore(); // the right button opens the menu
        return;
    }
    event->accept();
    if (onClick_)
        onClick_();
}

void PreviewThumbView::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Pin"), this, [this] {
        if (onPin_)
            onPin_();
    });
    menu->popup(event->globalPos());
}

} // namespace quorvel
