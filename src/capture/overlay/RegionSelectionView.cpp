/*
 * Paints one screen's frozen snapshot under a dim layer that leaves the selection clear, and turns
 * presses, moves and keys into that selection. Window events go to the controller when there is
 * one, and otherwise straight to the view's own methods. The selection is kept as two corners, and
 * once a key has moved it, pointer moves and releases no longer touch it. Changes to it mostly
 * follow one pattern: take the damaged region before, change the state, then update the union with
 * the region after. The first frame may already be in the surface through frame_, so state that
 * differs from it must tell frame_ before updating.
 */
#include "RegionSelectionView.h"

#include "OverlayPanel.h"
#include "RegionSelectionController.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {
// Used both by prefill and by paintEvent: the two must dim alike, or a partial repaint would show
// as a patch on the prepared frame.
const QColor kDim = QColor::fromRgbF(0, 0, 0, 0.25);
const QColor kHintBubble = QColor::fromRgbF(0, 0, 0, 0.72);
const QColor kLabelBubble = QColor::fromRgbF(0, 0, 0, 0.7);

// The magnifier keeps this far from the pointer, so that it never hides what it shows.
constexpr double kMagnifierGap = 20;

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
    // Qt then skips erasing the background before each paint, as the snapshot is drawn over it
    // anyway.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, Qt reports moves only while a button is down, and the magnifier has to
    // follow a pointer that merely hovers.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);
    resize(int(std::lround(screen.frame.width)), int(std::lround(screen.frame.height)));
}

QFont RegionSelectionView::hintFont() { return systemFont(14, QFont::Medium); }
// Digits of the usual system fonts are of one width already, so the label
// does not jitter while the numbers change.
QFont RegionSelectionView::labelFont() { return systemFont(12, QFont::Medium); }

void RegionSelectionView::warmUpFonts()
{
    (void)QFontDatabase::families();
    // The widths are thrown away: measuring is what makes Qt match the font and load it. The
    // sample holds the characters of the size label.
    for (const QFont& font : {hintFont(), labelFont()})
        (void)QFontMetricsF(font).horizontalAdvance(QStringLiteral("0123456789 \u00D7"));
}

std::optional<QRectF> RegionSelectionView::selection() const
{
    if (!dragStart_ || !dragCurrent_)
        return std::nullopt;
    // A drag up or to the left gives a negative width or height, which normalized() turns round:
    // from (100, 80) to (40, 50) becomes x 40, y 50, 60 by 30.
    return QRectF(*dragStart_, *dragCurrent_).normalized();
}

Rect RegionSelectionView::toGlobal(const QRectF& local) const
{
    const Rect& f = screen_.frame;
    // Global y grows upwards, so the rectangle's origin there is its lower edge. With the screen's
    // maxY at 900, a local top of 100 and height of 50 put the bottom at 150 and the global y at
    // 750.
    return Rect{f.minX() + local.x(), f.maxY() - local.bottom(), local.width(), local.height()};
}

QString RegionSelectionView::sizeText(const QRectF& selection)
{
    // The casts cut fractions off instead of rounding, so a width of 99.9 reads 99. The numbers
    // are points, not the monitor's pixels.
    return QStringLiteral("%1 \u00D7 %2").arg(qint64(selection.width())).arg(qint64(selection.height()));
}

QRectF RegionSelectionView::sizeLabelRect(const QRectF& s, const QSizeF& label, const QSizeF& bounds)
{
    double x = s.right() - label.width() - 10;
    double top = s.bottom() + 15;
    // With bounds 800 high, a label 15 high and a selection ending at 780, the label would reach
    // 780 + 15 + 15 = 810, so its top moves to 780 - 5 - 15 = 760, inside the selection.
    if (top + label.height() > bounds.height())
        top = s.bottom() - 5 - label.height();
    // A selection from 0 to 40 with a label 60 wide gives 40 - 60 - 10 = -30, so the label starts
    // at the selection's left edge instead.
    if (x < 0)
        x = s.left();
    return QRectF(QPointF(x, top), label);
}

QRectF RegionSelectionView::hintTextRect(const QSizeF& text, const QSizeF& bounds)
{
    // Centred across the view, with its top always 64 points down.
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
    // Measured with the same font and helpers as drawHint. If the two drift apart, parts of the
    // hint stay on the screen after a press. The 2 extra points take in the bubble's smoothed
    // edge.
    const QFontMetricsF metrics(hintFont());
    const QRectF text = hintTextRect(QSizeF(metrics.horizontalAdvance(*hint_), metrics.height()), size());
    return QRegion(hintBubbleRect(text).adjusted(-2, -2, 2, 2).toAlignedRect());
}

std::function<void()> RegionSelectionView::prefill(QImage& surface)
{
    // The prepared frame has no selection in it, so once a drag has begun there is nothing useful
    // to prepare.
    if (dragStart_)
        return {};
    // The pixmap becomes a QImage here, on the calling thread, because a QPixmap is not meant to
    // be used off the GUI thread. The hint's region is passed along so that the first paint still
    // draws there.
    return frame_.prepare(surface, size(), snapshot_.toImage(), kDim, true, hintDamage());
}

bool RegionSelectionView::event(QEvent* event)
{
    // Returning true reports the event as handled, so QWidget never acts on it.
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
    // Under the odd-even rule a point inside both rectangles counts as outside the path, which
    // cuts the selection out of the dimming without a second pass over the snapshot.
    dim.setFillRule(Qt::OddEvenFill);
    dim.addRect(rect());
    if (s)
        dim.addRect(*s);
    painter.fillPath(dim, kDim);

    // Tied to dragStart_ and not to a flag of its own, so the hint comes back when dropSelection
    // clears the drag.
    if (hint_ && !dragStart_)
        drawHint(painter);
    if (s)
        drawSelection(painter, *s);
    // Drawn last, to lie above the outline and the label. drawMagnifier reads pointer_ unchecked
    // and relies on this test.
    if (magnifierShown_ && pointer_)
        drawMagnifier(painter);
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
    // A pen is centred on its path, so moving the path out by half the pen's width keeps the line
    // off the selection's edge.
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
    // The margins must exceed what drawSelection paints: the outline reaches 1 point out, and the
    // label's bubble 5 and 2.5. Anything drawn beyond them would leave trails during a drag.
    QRegion region(s->adjusted(-2, -2, 2, 2).toAlignedRect());
    region += label.adjusted(-7, -5, 7, 5).toAlignedRect();
    return region;
}

void RegionSelectionView::mouseDown(QPointF point)
{
    // The prepared frame shows the view without a selection, so it must not be relied on once one
    // exists.
    frame_.forget(); // from now on every change is painted
    held_ = false;
    const QRegion hint = hintDamage();
    dragStart_ = point;
    // Equal corners make an empty selection, not an absent one: a label of 0 × 0 shows from the
    // press on.
    dragCurrent_ = point;
    // The hint goes, if there is one, and the selection starts: only those
    // are painted again, not the whole frozen screen (some 8 ms at 4K).
    update(hint + damage());
}

void RegionSelectionView::mouseDragged(QPointF point)
{
    // A selection already moved by a key ignores the pointer until the next press.
    if (!dragStart_ || held_)
        return;
    // Must be taken before dragCurrent_ changes, or the old outline and label would stay where the
    // selection shrinks.
    const QRegion before = damage();
    dragCurrent_ = point;
    update(before + damage());
}

void RegionSelectionView::mouseUp(QPointF point)
{
    if (!dragStart_ || held_)
        return;
    dragCurrent_ = point;
    take();
}

bool RegionSelectionView::take()
{
    const std::optional<QRectF> s = selection();
    if (!s)
        return false;
    const Rect global = toGlobal(*s);
    // The rectangle is handed over whatever its size, even the empty one a plain click leaves.
    // controller_ turns null if the controller is destroyed first; the result is still true, as it
    // only tells that there was a selection.
    if (controller_)
        controller_->finish(global, screen_);
    return true;
}

QRectF RegionSelectionView::nudged(const QRectF& selection, int key, Qt::KeyboardModifiers modifiers, double scale,
                                   const QSizeF& bounds)
{
    int dx = 0, dy = 0;
    const int step = modifiers & Qt::ShiftModifier ? 10 : 1;
    switch (key) {
    case Qt::Key_Left: dx = -step; break;
    case Qt::Key_Right: dx = step; break;
    case Qt::Key_Up: dy = -step; break;
    case Qt::Key_Down: dy = step; break;
    default: return selection;
    }
    // Counted in the monitor's own pixels, which is what a capture is cut in:
    // the selection lands on whole pixels, at any scale.
    const double s = scale > 0 ? scale : 1.0;
    // Edges are rounded to whole pixels before the step is added. At scale 2, a left edge at 10.3
    // points is pixel 21; Right makes it 22, which is 11 points.
    const auto pixels = [s](double points) { return int(std::lround(points * s)); };
    // The lower limit wins when the limits cross, as when the corner lies at the screen's edge and
    // no room is left. std::clamp is undefined in that case.
    const auto within = [](int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); };
    const int maxX = int(std::floor(bounds.width() * s)), maxY = int(std::floor(bounds.height() * s));
    int left = pixels(selection.left()), top = pixels(selection.top());
    int width = pixels(selection.width()), height = pixels(selection.height());
    if (modifiers & Qt::AltModifier) {
        // The top-left corner stays; at least one pixel, never past the screen's edge.
        width = within(width + dx, 1, maxX - left);
        // With maxY 1080, top 1060 and height 15, Shift and Down ask for 25 pixels and get the 20
        // that remain.
        height = within(height + dy, 1, maxY - top);
    } else {
        // The size is kept and the move stops at the edge: 100 pixels wide on a screen of 1920,
        // left goes no further than 1820.
        left = within(left + dx, 0, maxX - width);
        top = within(top + dy, 0, maxY - height);
    }
    return QRectF(left / s, top / s, width / s, height / s);
}

bool RegionSelectionView::nudge(int key, Qt::KeyboardModifiers modifiers)
{
    const std::optional<QRectF> s = selection();
    // Other keys must leave here: nudged would return the selection unchanged, yet held_ would be
    // set and the next mouse-up ignored.
    if (!s || (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Up && key != Qt::Key_Down))
        return false;
    const QRegion before = damage();
    const QRectF moved = nudged(*s, key, modifiers & ~Qt::KeypadModifier, screen_.scale, size());
    // The corners are stored in order, top-left first, whichever way the drag ran.
    dragStart_ = moved.topLeft();
    dragCurrent_ = moved.bottomRight();
    held_ = true;
    update(before + damage());
    return true;
}

void RegionSelectionView::dropSelection()
{
    if (!dragStart_)
        return;
    held_ = false;
    dragStart_.reset();
    dragCurrent_.reset();
    // The hint returns as well as the dimming, so the whole view is painted again.
    update();
}

QPoint RegionSelectionView::pixelAt(QPointF point) const
{
    const double s = screen_.scale > 0 ? screen_.scale : 1.0;
    const QSize pixels = snapshot_.size();
    // floor picks the pixel that contains the point. A point on the far edge would fall one past
    // the last: at scale 2, 960 points give 1920, held to 1919 in a snapshot 1920 wide. The inner
    // max keeps the limits in order for an empty snapshot.
    return QPoint(std::clamp(int(std::floor(point.x() * s)), 0, std::max(0, pixels.width() - 1)),
                  std::clamp(int(std::floor(point.y() * s)), 0, std::max(0, pixels.height() - 1)));
}

QString RegionSelectionView::readoutText(QPoint pixel, QColor colour)
{
    // Pixel (12, 34) in pure red reads "12, 34   #FF0000".
    return QStringLiteral("%1, %2   %3").arg(pixel.x()).arg(pixel.y()).arg(colour.name(QColor::HexRgb).toUpper());
}

QRectF RegionSelectionView::magnifierRect() const
{
    // The empty rectangle stands for hidden; readoutRect and magnifierDamage test for it.
    if (!magnifierShown_ || !pointer_)
        return {};
    const double s = screen_.scale > 0 ? screen_.scale : 1.0;
    // 15 cells of 8 device pixels make 120, which is 60 points at scale 2.
    const double side = kMagnifierCells * kMagnification / s;
    const QFontMetricsF metrics(labelFont());
    // The 10 is the gap of 4 and the padding of 6 that readoutRect adds, so the two must change
    // together.
    const double below = metrics.height() + 10; // the readout
    const double wide = std::max(side, readoutWidth(metrics));
    double x = pointer_->x() + kMagnifierGap, y = pointer_->y() + kMagnifierGap;
    // Each axis flips on its own. In a view 1000 wide, with 120 needed and the pointer at 900, 920
    // + 120 is too far, so x becomes 900 - 20 - 120 = 760.
    if (x + wide > width())
        x = pointer_->x() - kMagnifierGap - wide;
    if (y + side + below > height())
        y = pointer_->y() - kMagnifierGap - side - below;
    // On whole device pixels, so that every cell is eight of them.
    return QRectF(std::round(x * s) / s, std::round(y * s) / s, side, side);
}

QRectF RegionSelectionView::readoutRect() const
{
    const QRectF cells = magnifierRect();
    if (cells.isEmpty())
        return {};
    const QFontMetricsF metrics(labelFont());
    return QRectF(cells.left(), cells.bottom() + 4, std::max(cells.width(), readoutWidth(metrics)),
                  metrics.height() + 6);
}

// Wide enough for any position and colour, so that the label keeps its size.
double RegionSelectionView::readoutWidth(const QFontMetricsF& metrics)
{
    // The 10 pays for the 5 points that drawMagnifier takes off at either side of the text.
    return metrics.horizontalAdvance(readoutText(QPoint(88888, 88888), QColor(0xDD, 0xDD, 0xDD))) + 10;
}

QRegion RegionSelectionView::magnifierDamage() const
{
    const QRectF cells = magnifierRect();
    if (cells.isEmpty())
        return {};
    return QRegion(cells.adjusted(-2, -2, 2, 2).toAlignedRect()) + readoutRect().adjusted(-2, -2, 2, 2).toAlignedRect();
}

// Called after the change with the region from before it. The union serves showing, hiding and
// moving alike, since the hidden side is simply empty.
void RegionSelectionView::repaintMagnifier(const QRegion& before)
{
    const QRegion changed = before + magnifierDamage();
    if (changed.isEmpty())
        return;
    // What the first frame left there is the plain cover, not the magnifier.
    frame_.invalidate(changed);
    update(changed);
}

void RegionSelectionView::setMagnifierShown(bool shown)
{
    if (shown == magnifierShown_)
        return;
    // Read before the flag changes, because the region depends on it: when hiding, it would
    // already be empty afterwards.
    const QRegion before = magnifierDamage();
    magnifierShown_ = shown;
    if (shown && pixels_.isNull())
        pixels_ = snapshot_.toImage(); // shares the pixmap's pixels
    repaintMagnifier(before);
}

void RegionSelectionView::pointerAt(std::optional<QPointF> point)
{
    // While hidden, the magnifier costs the pointer's moves nothing but this.
    if (!magnifierShown_) {
        // The position is still recorded, so the magnifier has a place the moment its key goes
        // down.
        pointer_ = point;
        return;
    }
    const QRegion before = magnifierDamage();
    pointer_ = point;
    repaintMagnifier(before);
}

void RegionSelectionView::drawMagnifier(QPainter& painter)
{
    const QRectF cells = magnifierRect();
    const QPoint pixel = pixelAt(*pointer_);
    // 15 / 2 is 7, so seven cells lie on either side of the pointed one.
    constexpr int half = kMagnifierCells / 2;
    // Beyond the screen's edges the cells are black.
    const QImage around = pixels_.copy(pixel.x() - half, pixel.y() - half, kMagnifierCells, kMagnifierCells);
    const QColor colour = pixels_.pixelColor(pixel);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Without smoothing each pixel stays a hard-edged square.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // copy() fills what lies outside the image with zeros, which are transparent in formats with
    // alpha; this black shows through there.
    painter.fillRect(cells, Qt::black);
    painter.drawImage(cells, around, QRectF(around.rect()));
    const double s = screen_.scale > 0 ? screen_.scale : 1.0;
    const double cell = cells.width() / kMagnifierCells;
    painter.setBrush(Qt::NoBrush);
    // The pointed pixel framed in one device pixel of white inside its cell.
    painter.setPen(QPen(Qt::white, 1.0 / s));
    // Half the pen's width, so the whole line falls inside the cell: at scale 2 the pen is 0.5
    // points and the inset 0.25.
    const double inset = 0.5 / s;
    painter.drawRect(QRectF(cells.left() + half * cell, cells.top() + half * cell, cell, cell)
                         .adjusted(inset, inset, -inset, -inset));
    painter.setPen(QPen(Qt::white, 1.0));
    painter.drawRect(cells.adjusted(-0.5, -0.5, 0.5, 0.5));

    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF readout = readoutRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(kLabelBubble);
    painter.drawRoundedRect(readout, 4, 4);
    painter.setFont(labelFont());
    painter.setPen(Qt::white);
    painter.drawText(readout.adjusted(5, 3, -5, -3), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     readoutText(pixel, colour));
    painter.restore();
}

// The pointer is grabbed by one panel, so events may arrive at any view, in
// that view's points wherever the pointer is; the controller sends each to
// the view under the pointer, or to the one dragging.
void RegionSelectionView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    // Other buttons neither start a selection nor, on release, end one.
    if (event->button() != Qt::LeftButton)
        return;
    if (controller_)
        controller_->mousePressed(OverlayPanel::nativePosition(this, *event, controller_->pointerPositions()));
    else
        mouseDown(event->position());
}

void RegionSelectionView::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (controller_) {
        controller_->mouseMoved(OverlayPanel::nativePosition(this, *event, controller_->pointerPositions()));
        return;
    }
    pointerAt(event->position());
    mouseDragged(event->position());
}

void RegionSelectionView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    if (controller_)
        controller_->mouseReleased(OverlayPanel::nativePosition(this, *event, controller_->pointerPositions()));
    else
        mouseUp(event->position());
}

// Keys reach the cover that holds the grab, whichever screen the pointer
// and the selection are on: the controller sends them where they belong.
void RegionSelectionView::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    if (controller_) {
        controller_->keyPressed(*event);
        return;
    }
    // A repeated press of the magnifier key falls through to nudge, which refuses it, and nothing
    // happens.
    if (!event->isAutoRepeat() && event->key() == RegionSelectionController::kMagnifierKey)
        setMagnifierShown(true);
    else if (!nudge(event->key(), event->modifiers()) &&
             (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter))
        take();
}

void RegionSelectionView::keyReleaseEvent(QKeyEvent* event)
{
    event->accept();
    // Some systems report a held key as pairs of release and press. Skipping the repeated releases
    // keeps the magnifier from flickering.
    if (controller_)
        controller_->keyReleased(*event);
    else if (!event->isAutoRepeat() && event->key() == RegionSelectionController::kMagnifierKey)
        setMagnifierShown(false);
}

} // namespace quorvel
