/*
 * Draws one capture as a tile and turns mouse input on it into signals; selecting, opening,
 * dragging and deleting are left to whoever is connected. configure gives the tile its entry and
 * clears the picture, which setThumbnail supplies afterwards, best decoded at thumbnailPixelSize.
 * Press, move and release share pressedAt_, which tells a click from a drag. Without an entry the
 * tile emits none of its requests.
 */
#include "HistoryItemView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

#include <cmath>

namespace quorvel {

namespace {
QFont captionFont(const QFont& base)
{
    QFont f(base);
    f.setPixelSize(11);
    return f;
}
} // namespace

HistoryItemView::HistoryItemView(QWidget* parent) : QWidget(parent)
{
    setFixedSize(kWidth, kHeight);
    setToolTip(QStringLiteral("Click to edit \u00b7 right-click for more"));
    setFont(captionFont(font()));
}

void HistoryItemView::configure(const CaptureHistoryStore::Entry& entry)
{
    entry_ = entry;
    caption_ = captionText(entry.date);
    // The old picture goes at once, so a reused tile does not show another capture while its own
    // is being loaded. Selection and match text are left as they were; setSelected and setMatch
    // change those.
    thumbnail_ = QImage();
    update();
}

void HistoryItemView::setSelected(bool selected)
{
    if (selected_ == selected)
        return;
    selected_ = selected;
    update();
}

void HistoryItemView::setThumbnail(const QImage& image)
{
    thumbnail_ = image;
    // Decoded at the tile's pixel size: drawn 1:1, with no scaling on the main thread.
    if (!thumbnail_.isNull())
        thumbnail_.setDevicePixelRatio(devicePixelRatioF());
    update();
}

QString HistoryItemView::captionText(const QDateTime& date)
{
    // File names are in UTC; the caption is the user's own time.
    return QLocale().toString(date.toLocalTime(), QLocale::ShortFormat);
}

QRect HistoryItemView::captionArea() const
{
    const int h = QFontMetrics(font()).height();
    // Measured up from the bottom edge: with a font 14 high the caption starts 22 above it and
    // leaves 8 free below.
    return QRect(6, kHeight - 8 - h, kWidth - 12, h);
}

QRect HistoryItemView::thumbnailArea() const
{
    // A QRect made from two points includes both, hence each - 1. The area is kWidth - 16 wide and
    // leaves 6 rows free above the caption, so a taller caption font makes the picture area
    // smaller.
    return QRect(QPoint(8, 8), QPoint(kWidth - 8 - 1, captionArea().top() - 6 - 1));
}

QSize HistoryItemView::thumbnailPixelSize() const
{
    const double dpr = devicePixelRatioF();
    const QRect area = thumbnailArea();
    // Rounded up so that the decoded picture is not short of the area at fractional scales: 150
    // points at a ratio of 1.25 are 187.5 pixels, which become 188.
    return QSize(int(std::ceil(area.width() * dpr)), int(std::ceil(area.height() * dpr)));
}

void HistoryItemView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawPixmap(0, 0, backdrop());

    if (!thumbnail_.isNull()) {
        const QRect area = thumbnailArea();
        const QSizeF logical = thumbnail_.deviceIndependentSize();
        const double s = std::min(area.width() / logical.width(), area.height() / logical.height());
        // Less than one point of difference on the longer side counts as a fit. The 188 pixels
        // above are 150.4 points at 1.25; s is about 0.997, the difference about 0.4, and the
        // picture is drawn unscaled.
        if (std::abs(s - 1.0) * std::max(logical.width(), logical.height()) < 1.0) {
            // Decoded to fit: drawn as it is, centred on whole device pixels.
            const double dpr = devicePixelRatioF();
            const QPointF corner = QRectF(area).center() - QPointF(logical.width(), logical.height()) / 2;
            p.drawImage(QPointF(std::round(corner.x() * dpr) / dpr, std::round(corner.y() * dpr) / dpr), thumbnail_);
        } else {
            // Any other size, such as a picture decoded for a different scale, is stretched or
            // shrunk by s: 300 points across in an area of 150 gives 0.5, provided the height fits
            // too.
            QRectF target(QPointF(0, 0), logical * s);
            target.moveCenter(QRectF(area).center());
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(target, thumbnail_);
        }
    }

    QColor secondary = palette().color(QPalette::WindowText);
    secondary.setAlphaF(0.55);
    p.setPen(secondary);
    // Text set by setMatch takes the date's place and is cut with an ellipsis to the caption's
    // width.
    const QString caption =
        match_.isEmpty() ? caption_ : p.fontMetrics().elidedText(match_, Qt::ElideRight, captionArea().width());
    p.drawText(captionArea(), Qt::AlignCenter, caption);
}

QPixmap HistoryItemView::backdrop() const
{
    // Every tile has the same rounded backdrop, one of two; filling the rounded
    // shape smoothly costs a tenth of a millisecond, and a window shows dozens.
    const double dpr = devicePixelRatioF();
    QColor tint = palette().color(QPalette::WindowText);
    tint.setAlphaF(0.08);
    const QColor highlight = palette().color(QPalette::Highlight);
    // The key names what the drawing depends on: scale, tint, selection colour and size. A value
    // left out would let the cache hand back a pixmap drawn for another state. Unselected tiles
    // put 0 for the highlight, so they share one pixmap whatever that colour is.
    const QString key = QStringLiteral("quorvel-tile-%1-%2-%3-%4-%5")
                            .arg(dpr)
                            .arg(tint.rgba())
                            .arg(selected_ ? highlight.rgba() : 0)
                            .arg(width())
                            .arg(height());
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    // Allocated in device pixels; with the ratio set below, the drawing code can go on using the
    // tile's own coordinates.
    pixmap = QPixmap((QSizeF(size()) * dpr).toSize());
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(background, tint);
    if (selected_) {
        QColor fill = highlight;
        fill.setAlphaF(0.3);
        p.setPen(QPen(highlight, 2));
        p.setBrush(fill);
        // A pen 2 wide reaches 1 to either side of its path, so the path is moved in by 1 to keep
        // the border from being cut off at the edge; the radius shrinks from 8 to 7 to match.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7, 7);
    }
    // The painter has to let go of the pixmap before it is copied into the cache.
    p.end();
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

void HistoryItemView::setMatch(const QString& words)
{
    if (words == match_)
        return;
    match_ = words;
    update();
}

namespace {
constexpr Qt::KeyboardModifiers kSelectionKeys = Qt::ControlModifier | Qt::ShiftModifier;
}

void HistoryItemView::mousePressEvent(QMouseEvent* event)
{
    if (!entry_ || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Noted for both outcomes: mouseMoveEvent measures the drag distance from here, and
    // mouseReleaseEvent needs it to count the release as a click.
    pressedAt_ = event->position().toPoint();
    // As in a file manager: a plain press on a selected tile keeps the
    // selection, which a drag then takes along; the click narrows it.
    const Qt::KeyboardModifiers keys = event->modifiers() & kSelectionKeys;
    if (keys || !selected_)
        emit selectRequested(*entry_, keys);
}

void HistoryItemView::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressedAt_ || !entry_ || !(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - *pressedAt_).manhattanLength() < QApplication::startDragDistance()) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // Cleared before the signal, so one press starts one drag at most and the release that follows
    // does not open the capture.
    pressedAt_.reset();
    emit dragRequested(*entry_);
}

void HistoryItemView::mouseReleaseEvent(QMouseEvent* event)
{
    // Worked out before the reset, which would otherwise wipe the evidence of the press.
    const bool click = pressedAt_ && event->button() == Qt::LeftButton;
    pressedAt_.reset();
    if (!click || !entry_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // With Ctrl or Shift the press has already sent the selection change; going on would narrow
    // the selection to this tile and open it.
    if (event->modifiers() & kSelectionKeys)
        return;
    // A copy, because whoever handles the first signal may configure this tile anew, and both
    // signals must speak of the same capture.
    const CaptureHistoryStore::Entry entry = *entry_;
    emit selectRequested(entry, Qt::NoModifier);
    emit openRequested(entry);
}

void HistoryItemView::contextMenuEvent(QContextMenuEvent* event)
{
    if (!entry_) {
        QWidget::contextMenuEvent(event);
        return;
    }
    // The menu acts on the selection when the tile is part of it, else on the tile alone.
    if (!selected_)
        emit selectRequested(*entry_, Qt::NoModifier);
    // exec returns once the menu has closed, and the menu is destroyed at the end of this
    // function.
    auto menu = makeContextMenu();
    menu->exec(event->globalPos());
}

std::unique_ptr<QMenu> HistoryItemView::makeContextMenu()
{
    // Not a child of the tile: a command may end in a refresh that retires the tile.
    auto menu = std::make_unique<QMenu>();
    menu->setObjectName(QStringLiteral("historyItemMenu"));
    // The entry is taken when the command runs: the tile may be reused meanwhile.
    auto command = [this](void (HistoryItemView::*signal)(const CaptureHistoryStore::Entry&)) {
        // The signal is held as a member pointer, so one helper serves all the menu's commands; a
        // tile without an entry emits nothing.
        return [this, signal] {
            if (entry_)
                emit(this->*signal)(*entry_);
        };
    };
    // The tile is the context object of these connections, so they end with it and a command
    // cannot reach a tile that has been destroyed.
    connect(menu->addAction(QStringLiteral("Open in Markup Editor")), &QAction::triggered, this,
            command(&HistoryItemView::openRequested));
    connect(menu->addAction(QStringLiteral("Copy")), &QAction::triggered, this,
            command(&HistoryItemView::copyRequested));
    connect(menu->addAction(QStringLiteral("Save a Copy\u2026")), &QAction::triggered, this,
            command(&HistoryItemView::saveCopyRequested));
    connect(menu->addAction(QStringLiteral("Copy Text")), &QAction::triggered, this,
            command(&HistoryItemView::copyTextRequested));
    connect(menu->addAction(QStringLiteral("Show in File Manager")), &QAction::triggered, this,
            command(&HistoryItemView::revealRequested));
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Delete")), &QAction::triggered, this,
            command(&HistoryItemView::deleteRequested));
    return menu;
}

} // namespace quorvel
