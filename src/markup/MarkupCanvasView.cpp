/*
 * Shows a capture and lets the user draw, move, edit and remove marks on it. Pointer positions
 * pass through viewToImage(), so marks live in image pixels and do not depend on the zoom;
 * painting maps them back with imageToView(). An edit takes a snapshot for the history before it
 * touches the list, then reports through onChange. An open text field is a pending edit that many
 * operations commit first. For export, renderLater() copies the marks and flatten() paints the
 * copies into a new image.
 */
#include "MarkupCanvasView.h"

#include "CropGeometry.h"
#include "Redaction.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quorvel {

MarkupCanvasView::MarkupCanvasView(const Image& image, QWidget* parent)
    : QWidget(parent), baseImage_(image), baseView_(image.toQImage())
{
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the widget before a paint, so paintEvent() must cover every pixel
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(image.width(), image.height());
}

MarkupCanvasView::~MarkupCanvasView() = default;

double MarkupCanvasView::fitZoom() const
{
    // The smaller ratio wins so that both sides fit: a 2000 by 1000 image in a 1000 by 800 view
    // gives 0.5, not 0.8.
    const double iw = baseImage_.width(), ih = baseImage_.height();
    if (iw <= 0 || ih <= 0)
        return 1.0;
    return std::min(width() / iw, height() / ih);
}

QPointF MarkupCanvasView::clampedCenter(QPointF center, double z) const
{
    // Zoomed in, the image covers the view; along an axis where it is smaller it stays centred.
    const double iw = baseImage_.width(), ih = baseImage_.height();
    // Half of the visible area, in image pixels. An 800 wide view at zoom 2 shows 400 of them, so
    // over a 1000 wide image the centre may lie between 200 and 800.
    const double halfW = width() / (2 * z), halfH = height() / (2 * z);
    const double x = iw <= 2 * halfW ? iw / 2 : std::clamp(center.x(), halfW, iw - halfW);
    const double y = ih <= 2 * halfH ? ih / 2 : std::clamp(center.y(), halfH, ih - halfH);
    return QPointF(x, y);
}

QRectF MarkupCanvasView::displayRect() const
{
    const QRectF bounds = rect();
    const double iw = baseImage_.width(), ih = baseImage_.height();
    if (iw <= 0 || ih <= 0)
        return bounds;
    if (zoom_) {
        const double z = *zoom_;
        const QPointF c = clampedCenter(center_, z);
        return QRectF(bounds.center().x() - c.x() * z, bounds.center().y() - c.y() * z, iw * z, ih * z);
    }
    const double s = fitZoom();
    const QSizeF size(iw * s, ih * s);
    return QRectF(bounds.center().x() - size.width() / 2, bounds.center().y() - size.height() / 2, size.width(),
                  size.height());
}

void MarkupCanvasView::setZoom(double z, std::optional<QPointF> anchorView)
{
    // NaN has to be stopped here, since std::clamp would hand it back unchanged.
    if (baseImage_.width() <= 0 || !std::isfinite(z))
        return;
    z = std::clamp(z, kMinZoom, kMaxZoom);
    commitText(); // the field would stay where the text no longer is
    const QPointF anchor = anchorView.value_or(QRectF(rect()).center());
    // The image point under the anchor stays under it.
    const QPointF fixed = viewToImage(anchor);
    // The fixed point was worked out with the old zoom, so zoom_ may change only after it. With
    // the anchor 100 pixels right of the middle and a new zoom of 2, the centre goes 50 image
    // pixels left of that point. Near the image's border the clamping wins and the point may
    // shift.
    const QPointF offset = anchor - QRectF(rect()).center();
    zoom_ = z;
    center_ = clampedCenter(fixed - offset / z, z);
    update();
}

void MarkupCanvasView::zoomIn() { setZoom(zoom() * kZoomStep); }
void MarkupCanvasView::zoomOut() { setZoom(zoom() / kZoomStep); }

void MarkupCanvasView::zoomToFit()
{
    commitText();
    // An empty zoom_ means "fit": the scale is then worked out from the widget's present size on
    // each use, so it follows a resize.
    zoom_.reset();
    update();
}

double MarkupCanvasView::zoom() const
{
    if (baseImage_.width() <= 0)
        return 1.0;
    return zoom_ ? *zoom_ : fitZoom();
}

QPointF MarkupCanvasView::imageToView(QPointF image) const
{
    const QRectF d = displayRect();
    const double s = zoom();
    return QPointF(d.left() + image.x() * s, d.top() + image.y() * s);
}

QPointF MarkupCanvasView::viewToImage(QPointF view) const
{
    const double s = zoom();
    // A view without width or height has a fit zoom of 0, which must not become a divisor below.
    if (baseImage_.width() > 0 && s <= 0)
        return QPointF(0, 0);
    const QRectF d = displayRect();
    return QPointF((view.x() - d.left()) / s, (view.y() - d.top()) / s);
}

double MarkupCanvasView::newMarkLineWidth() const
{
    // Widths are chosen in view points; at a zoom beyond the fit the fitted view's points count.
    const double fit = std::max(1e-6, std::min(zoom(), fitZoom()));
    // At a fit of 0.5 and a zoom of 2, a 3 point line becomes 6 image pixels wide, the same as
    // when drawn at the fit. The inner maximum keeps the divisor from going below one over the
    // image's width, which bounds the result in a tiny view.
    return currentLineWidthPoints / std::max(fit, 1.0 / std::max(1, baseImage_.width()));
}

// Deep copies, because marks are shared pointers that are changed in place: a move, a new colour
// or a new text would otherwise alter the history too. It also means that after an undo the list
// holds other objects than before, so pointers kept from earlier no longer match.
AnnotationList MarkupCanvasView::snapshot() const
{
    AnnotationList copies;
    copies.reserve(annotations_.size());
    for (const AnnotationPtr& a : annotations_)
        copies.push_back(a->copy());
    return copies;
}

// Must run before the list or a mark is altered, since it records the present state. A new edit
// also ends what could be redone.
void MarkupCanvasView::pushUndo()
{
    undoStack_.push_back(snapshot());
    redoStack_.clear();
}

void MarkupCanvasView::changed()
{
    // Comes before onChange, so that the listener sees the marks as the renumbering left them.
    Annotation::renumberSteps(annotations_);
    if (onChange)
        onChange();
    update();
}

void MarkupCanvasView::press(QPointF p)
{
    // Done before the hit test below, as committing may add, change or remove a mark.
    commitText();
    const QPointF ip = viewToImage(p);
    if (currentTool == MarkupTool::select) {
        selection_ = markAt(ip);
        lastDragImagePoint_ = ip;
        // Dragging moves the mark in place, so the state to return to has to be taken now. It
        // enters the history in release(), and only if the mark was moved.
        pendingMoveSnapshot_ = selection_ ? std::optional(snapshot()) : std::nullopt;
        didMoveSelection_ = false;
        update();
        return;
    }
    if (currentTool == MarkupTool::text) {
        beginTextEditing(p, ip);
        return;
    }
    selection_.reset();
    const Annotation::Kind kind = MarkupTools::kindFor(currentTool);
    // All the starting points lie where the pointer went down; drag() then moves or adds to them.
    // The mark stays out of annotations_ until release() accepts it.
    inProgress_ = std::make_shared<Annotation>(
        kind, std::vector<QPointF>(std::size_t(MarkupTools::startPointCount(kind)), ip), currentColor,
        newMarkLineWidth(), QString(), kind == Annotation::Kind::step ? currentFontImagePx : 0.0);
    // A provisional number for the preview: with two steps present the new one shows 3. changed()
    // renumbers the list once the mark is in it.
    if (kind == Annotation::Kind::step) {
        int n = 1;
        for (const AnnotationPtr& a : annotations_)
            n += a->kind() == Annotation::Kind::step;
        inProgress_->setStepNumber(n);
    }
    update();
}

void MarkupCanvasView::drag(QPointF p)
{
    const QPointF ip = viewToImage(p);
    if (currentTool == MarkupTool::select && selection_ && lastDragImagePoint_) {
        selection_->translate(ip - *lastDragImagePoint_);
        lastDragImagePoint_ = ip;
        didMoveSelection_ = true;
        update();
        return;
    }
    if (!inProgress_)
        return;
    // Strokes collect each position, a step has a single point that follows the pointer, and the
    // other kinds keep point 0 as the anchor while point 1 follows.
    const Annotation::Kind kind = inProgress_->kind();
    if (kind == Annotation::Kind::freehand || kind == Annotation::Kind::highlight)
        inProgress_->appendPoint(ip);
    else if (kind == Annotation::Kind::step)
        inProgress_->setPoint(0, ip);
    else if (inProgress_->points().size() >= 2)
        inProgress_->setPoint(1, ip);
    update();
}

void MarkupCanvasView::release()
{
    lastDragImagePoint_.reset();
    if (currentTool != MarkupTool::select) {
        if (!inProgress_)
            return;
        AnnotationPtr mark = std::move(inProgress_);
        inProgress_.reset();
        const QRectF box = mark->boundingBox();
        // A click that made nothing visible leaves no trace in the history.
        const bool boxKind = mark->kind() == Annotation::Kind::crop || mark->isRedaction();
        // A crop or redaction is dropped when it covers no pixel or is under 2 pixels both ways,
        // so a box of 1 by 40 can stay. Another mark is dropped when its bounds are at most 3 by 3
        // and it has fewer than three points.
        const bool nothing = boxKind ? Redaction::coveredPixels(mark->box(), QSize(baseImage_.width(), baseImage_.height())).isEmpty() ||
                                           (mark->box().width() < 2 && mark->box().height() < 2)
                                     : box.width() <= 3 && box.height() <= 3 && mark->points().size() < 3;
        if (nothing || (mark->kind() == Annotation::Kind::crop &&
                        CropGeometry::nativeRect(mark->box(), QSize(baseImage_.width(), baseImage_.height()), imageScale).isEmpty())) {
            update();
            return;
        }
        // Taken before the old crop is erased, so one undo removes the new crop and brings the old
        // one back.
        pushUndo();
        // One crop at a time: a new one replaces the old in the same step.
        if (mark->kind() == Annotation::Kind::crop)
            std::erase_if(annotations_, [](const AnnotationPtr& a) { return a->kind() == Annotation::Kind::crop; });
        annotations_.push_back(mark);
        selection_ = mark;
        changed();
        return;
    }
    // pushUndo() would be too late here, as the mark has already moved; the snapshot from the
    // press goes in instead. A click without movement adds no step. drag() has already asked for
    // the repaint.
    if (didMoveSelection_ && pendingMoveSnapshot_) {
        undoStack_.push_back(std::move(*pendingMoveSnapshot_));
        redoStack_.clear();
        if (onChange)
            onChange();
    }
    pendingMoveSnapshot_.reset();
    didMoveSelection_ = false;
}

void MarkupCanvasView::undo()
{
    // A text still being typed becomes a step of its own, which this undo then takes back, leaving
    // it to be redone.
    commitText();
    if (undoStack_.empty())
        return;
    AnnotationList restored = std::move(undoStack_.back());
    undoStack_.pop_back();
    redoStack_.push_back(snapshot());
    annotations_ = std::move(restored);
    // The selected object belongs to the list just replaced, so it would match nothing in the
    // restored copies.
    selection_.reset();
    changed();
}

void MarkupCanvasView::redo()
{
    if (redoStack_.empty())
        return;
    AnnotationList restored = std::move(redoStack_.back());
    redoStack_.pop_back();
    undoStack_.push_back(snapshot());
    annotations_ = std::move(restored);
    selection_.reset();
    changed();
}

void MarkupCanvasView::deleteSelection()
{
    // With nothing selected the newest mark goes, so repeated presses remove marks from last to
    // first.
    removeMark(selection_ ? selection_ : (annotations_.empty() ? nullptr : annotations_.back()));
}

void MarkupCanvasView::removeMark(const AnnotationPtr& target)
{
    if (!target)
        return;
    // The target is looked up before pushUndo(), so a mark that has left the list adds no empty
    // step to the history.
    const auto it = std::find(annotations_.begin(), annotations_.end(), target);
    if (it == annotations_.end())
        return;
    pushUndo();
    annotations_.erase(it);
    selection_.reset();
    changed();
}

void MarkupCanvasView::beginTextEditing(QPointF p, QPointF ip, const QString& text, QColor color,
                                        double fontImagePx)
{
    // An invalid colour or a size of zero or less stands for the current setting, as used for a
    // new text; editText() passes the mark's own values.
    if (!color.isValid())
        color = currentColor;
    if (fontImagePx <= 0)
        fontImagePx = currentFontImagePx;
    // The field shows the text at the size it will have on the canvas: a 40 pixel font at zoom 0.5
    // gives 20 pixel letters in a field 30 high. The least size of 8 below concerns the field
    // alone; the mark keeps its size in image pixels.
    const double fv = fontImagePx * zoom();
    const double h = 1.2 * fv;
    auto* field = new QLineEdit(this);
    field->setGeometry(QRectF(p.x() - 2, p.y() - 3, 220, h + 6).toRect());
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setWeight(QFont::DemiBold);
    font.setPixelSize(std::max(8, int(std::lround(fv))));
    field->setFont(font);
    QPalette palette = field->palette();
    palette.setColor(QPalette::Text, color);
    QColor background = palette.color(QPalette::Base);
    background.setAlphaF(0.9);
    palette.setColor(QPalette::Base, background);
    field->setPalette(palette);
    field->setFrame(true);
    field->setPlaceholderText(QStringLiteral("Type\u2026"));
    field->setText(text);
    // The filter catches Escape, which cancels. Return or a loss of focus ends the editing through
    // editingFinished, which commits.
    field->installEventFilter(this);
    connect(field, &QLineEdit::editingFinished, this, &MarkupCanvasView::commitText);
    field->show();
    field->setFocus(Qt::MouseFocusReason);
    textField_ = field;
    pendingTextPoint_ = ip;
}

void MarkupCanvasView::endTextField()
{
    QLineEdit* field = textField_.data();
    // The members are cleared and the field disconnected before it is hidden, because losing the
    // focus makes it emit editingFinished and commitText() would run again. deleteLater() is
    // needed since this may be running inside the field's own signal or key event.
    textField_.clear();
    pendingTextPoint_.reset();
    editedText_.reset();
    if (field) {
        field->removeEventFilter(this);
        field->disconnect(this);
        field->hide();
        field->deleteLater();
    }
    setFocus(Qt::OtherFocusReason);
}

void MarkupCanvasView::commitText()
{
    if (!textField_ || !pendingTextPoint_)
        return;
    // What the commit needs is copied out first, as endTextField() clears all three members.
    const QString text = textField_->text().trimmed();
    const QPointF point = *pendingTextPoint_;
    const AnnotationPtr edited = editedText_;
    endTextField();
    if (edited) {
        const auto it = std::find(annotations_.begin(), annotations_.end(), edited);
        // The mark may have left the list while the field was open, and then the typed text is
        // dropped. An unchanged text adds no step to the history.
        if (it == annotations_.end() || text == edited->text())
            return;
        pushUndo();
        // Emptied, the mark goes, as a new text that is left blank makes none.
        if (text.isEmpty()) {
            annotations_.erase(it);
            selection_.reset();
        }
        else {
            edited->setText(text);
            selection_ = edited;
        }
        changed();
        return;
    }
    if (text.isEmpty())
        return;
    auto mark = std::make_shared<Annotation>(Annotation::Kind::text, std::vector<QPointF>{point}, currentColor,
                                             newMarkLineWidth(), text, currentFontImagePx);
    pushUndo();
    annotations_.push_back(mark);
    selection_ = mark;
    changed();
}

void MarkupCanvasView::cancelText()
{
    if (textField_)
        endTextField();
}

bool MarkupCanvasView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == textField_.data() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        cancelText();
        // Handled here, so the line edit never sees the key.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MarkupCanvasView::setAnnotations(AnnotationList marks)
{
    // Cancelled rather than committed, since the list the text would join is being replaced. The
    // history goes as well: its snapshots belong to the former marks. onChange is still called,
    // through changed().
    cancelText();
    annotations_ = std::move(marks);
    undoStack_.clear();
    redoStack_.clear();
    selection_.reset();
    changed();
}

void MarkupCanvasView::recolorSelection(QColor color)
{
    // Redactions and crops are left as they are. The same colour, or a mark no longer in the list,
    // returns before pushUndo() so that no empty step is recorded.
    if (!selection_ || selection_->isRedaction() || selection_->kind() == Annotation::Kind::crop ||
        selection_->color() == color ||
        std::find(annotations_.begin(), annotations_.end(), selection_) == annotations_.end())
        return;
    pushUndo();
    selection_->setColor(color);
    changed();
}

AnnotationPtr MarkupCanvasView::markAt(QPointF ip) const
{
    // From the back, so of overlapping marks the one added last is found. Crops are passed over,
    // so a click inside one reaches the marks within it.
    for (auto it = annotations_.rbegin(); it != annotations_.rend(); ++it)
        if ((*it)->kind() != Annotation::Kind::crop && (*it)->hitTest(ip))
            return *it;
    return nullptr;
}

void MarkupCanvasView::editText(const AnnotationPtr& mark)
{
    if (!mark || mark->kind() != Annotation::Kind::text || mark->points().empty())
        return;
    // This may remove the very mark asked for, if its own field was open and had been emptied;
    // hence the lookup that follows.
    commitText();
    if (std::find(annotations_.begin(), annotations_.end(), mark) == annotations_.end())
        return;
    const QPointF ip = mark->points().front();
    beginTextEditing(imageToView(ip), ip, mark->text(), mark->color(), mark->fontSize());
    // Tells commitText() to change this mark instead of adding another. It is set after the field
    // is made, since closing a former field clears it.
    editedText_ = mark;
    selection_ = mark;
    update();
}

void MarkupCanvasView::proposeRedactions(const std::vector<QRect>& nativeBoxes)
{
    AnnotationList proposals;
    for (const QRect& box : nativeBoxes) {
        // Boxes are clipped to the image, and one wholly outside it is skipped. QRect's
        // bottomRight() is the last pixel inside, so 1 is added for the true edge: a box at 10
        // that is 10 wide ends at 19 and the mark at 20.
        const QRect inside = box.normalized() & QRect(QPoint(0, 0), QSize(baseImage_.width(), baseImage_.height()));
        if (inside.isEmpty())
            continue;
        auto mark = std::make_shared<Annotation>(
            Annotation::Kind::blackout, std::vector<QPointF>{inside.topLeft(), inside.bottomRight() + QPointF(1, 1)},
            QColor(0, 0, 0), 0.0);
        mark->setProposed(true);
        proposals.push_back(std::move(mark));
    }
    if (proposals.empty())
        return;
    commitText();
    // One snapshot for the whole batch, so a single undo takes back every proposal.
    pushUndo();
    annotations_.insert(annotations_.end(), proposals.begin(), proposals.end());
    changed();
}

bool MarkupCanvasView::hasProposals() const
{
    return std::any_of(annotations_.begin(), annotations_.end(), [](const AnnotationPtr& a) { return a->isProposed(); });
}

void MarkupCanvasView::acceptProposal(const AnnotationPtr& mark)
{
    if (!mark || !mark->isProposed() || std::find(annotations_.begin(), annotations_.end(), mark) == annotations_.end())
        return;
    pushUndo();
    // Until this flag is cleared, flatten() leaves the mark out of the exported image.
    mark->setProposed(false);
    changed();
}

namespace {

// The capture with its marks painted in, cut to `crop` where there is one.
// Runs on a worker: it reads nothing but its arguments.
std::optional<Image> flatten(const Image& base, const AnnotationList& marks, const QRect& cropRect)
{
    const int w = base.width(), h = base.height();
    if (w < 1 || h < 1)
        return std::nullopt;
    // A copy: the capture's pixels may be shared with the history and the
    // thumbnail. It goes straight into the exported image's own buffer, its
    // fresh pages faulted in on the workers.
    Image out = Image::createWrittenDownward(w, h, [&](Image& target, const Image::Reach& reach) {
        constexpr int kBand = 64;
        for (int y0 = 0; y0 < h; y0 += kBand) {
            const int y1 = std::min(h, y0 + kBand);
            reach(y1); // before writing: those rows' pages are faulted in by then
            for (int y = y0; y < y1; ++y)
                std::memcpy(target.mutableRow(y), base.row(y), std::size_t(w) * 4);
        }
    });
    if (out.isNull())
        return std::nullopt;
    const QImage original = base.toQImage();
    QImage canvas = out.paintTarget();
    // Read from the original only, so one redaction never sees another's result nor a mark.
    for (const AnnotationPtr& a : marks) {
        if (!a->isRedaction() || a->isProposed())
            continue;
        const QRect box = Redaction::coveredPixels(a->box(), canvas.size());
        if (a->kind() == Annotation::Kind::pixelate)
            Redaction::pixelate(canvas, original, box);
        else
            Redaction::blackOut(canvas, box);
    }
    // The painter starts after the redactions are done, so the other marks lie on top of them and
    // are not pixelated or blacked out.
    QPainter painter(&canvas);
    const Annotation::Map identity = [](QPointF p) { return p; };
    for (const AnnotationPtr& a : marks)
        if (!a->isRedaction() && a->kind() != Annotation::Kind::crop)
            a->draw(painter, identity, 1.0);
    painter.end();
    // An empty rectangle means no crop and gives the whole image.
    const QRect crop = cropRect.intersected(QRect(0, 0, w, h));
    if (!crop.isEmpty())
        return out.subImage({crop.x(), crop.y(), crop.width(), crop.height()});
    return out;
}

} // namespace

QRect MarkupCanvasView::cropRect() const
{
    for (auto it = annotations_.rbegin(); it != annotations_.rend(); ++it)
        if ((*it)->kind() == Annotation::Kind::crop)
            return CropGeometry::nativeRect((*it)->box(), QSize(baseImage_.width(), baseImage_.height()), imageScale);
    return {};
}

// The same work as renderLater(), run at once on the calling thread.
std::optional<Image> MarkupCanvasView::render()
{
    return renderLater()();
}

std::function<std::optional<Image>()> MarkupCanvasView::renderLater()
{
    // The open text, the copies of the marks and the crop are all gathered on the calling thread.
    // The returned function owns what it reads, so it can run on a worker while the canvas goes on
    // changing, or after it is gone.
    commitText();
    AnnotationList marks;
    marks.reserve(annotations_.size());
    for (const AnnotationPtr& a : annotations_)
        marks.push_back(a->copy());
    return [base = baseImage_, marks = std::move(marks), crop = cropRect()]() -> std::optional<Image> {
        return flatten(base, marks, crop);
    };
}

void MarkupCanvasView::paintRedactions(QPainter& painter)
{
    // The next paint's cache, filled with the boxes met in this one. Unmoved redactions reuse
    // their blocks, while a box that is being dragged is computed again and its former entry falls
    // away with the old list.
    std::vector<std::pair<QRect, QImage>> kept;
    const auto pixelsFor = [&](const QRect& box) {
        for (auto& entry : pixelCache_)
            if (entry.first == box)
                return entry.second;
        return Redaction::pixelated(baseView_, box);
    };
    std::vector<const Annotation*> redactions;
    for (const AnnotationPtr& a : annotations_)
        if (a->isRedaction())
            redactions.push_back(a.get());
    if (inProgress_ && inProgress_->isRedaction())
        redactions.push_back(inProgress_.get());
    const Annotation::Map map = [this](QPointF p) { return imageToView(p); };
    for (const Annotation* a : redactions) {
        const QRect box = Redaction::coveredPixels(a->box(), QSize(baseImage_.width(), baseImage_.height()));
        if (box.isEmpty())
            continue;
        if (a->kind() == Annotation::Kind::pixelate) {
            const QImage blocks = pixelsFor(box);
            kept.emplace_back(box, blocks);
            const QRectF target(imageToView(box.topLeft()), imageToView(box.bottomRight() + QPoint(1, 1)));
            painter.save();
            // Without smoothing the blocks keep hard edges when they are enlarged.
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            painter.drawImage(target, blocks);
            painter.restore();
        }
        else {
            a->draw(painter, map, zoom());
        }
    }
    pixelCache_ = std::move(kept);
}

void MarkupCanvasView::paintCrop(QPainter& painter, const Annotation& crop)
{
    const QRect native = crop.kind() == Annotation::Kind::crop
                             ? CropGeometry::nativeRect(crop.box(), QSize(baseImage_.width(), baseImage_.height()), imageScale)
                             : QRect();
    // The frame follows the snapped rectangle that the export will cut, not the raw drag. While
    // the drag is still too small for a crop, the raw box is shown instead.
    const QRectF kept = native.isEmpty() ? QRectF(imageToView(crop.box().topLeft()), imageToView(crop.box().bottomRight()))
                                         : QRectF(imageToView(native.topLeft()), imageToView(native.bottomRight() + QPoint(1, 1)));
    QPainterPath outside;
    outside.addRect(displayRect());
    QPainterPath inside;
    inside.addRect(kept);
    painter.fillPath(outside.subtracted(inside), QColor(0, 0, 0, 140));
    QPen pen(Qt::white, 1.0, Qt::DashLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(kept);
}

bool MarkupCanvasView::event(QEvent* event)
{
    // Drawn in the active colours either way: the window's gaining or losing
    // the focus does not draw the whole capture again, as Qt would for a
    // palette whose groups differ. A text being typed still hears of it.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) {
        // QWidget::event() is skipped for these two events, so passing them on to the child
        // widgets has to be done here.
        for (QObject* child : children())
            if (auto* widget = qobject_cast<QWidget*>(child); widget && widget->isVisible() && !widget->isWindow())
                QCoreApplication::sendEvent(widget, event);
        return true;
    }
    return QWidget::event(event);
}

std::function<void(QImage&)> MarkupCanvasView::drawCaptureLater(QPoint origin) const
{
    // The geometry, smoothing and colour are read now and held by value, so the returned function
    // does not touch the widget. The origin is the canvas's place within the surface.
    const QRectF d = displayRect();
    return [view = baseView_, d = d.translated(origin), smooth = zoom() < 2,
            background = palette().color(QPalette::Active, QPalette::Window)](QImage& surface) {
        QPainter painter(&surface);
        painter.fillRect(d.toAlignedRect(), background);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        painter.drawImage(d, view);
    };
}

void MarkupCanvasView::captureDrawnIn(const QImage& surface, QRectF displayed)
{
    // The address, size and stride serve to recognise the surface again; paintEvent() compares the
    // pointer and never reads through it.
    drawnAhead_ = DrawnAhead{displayed, surface.constBits(), surface.size(), surface.bytesPerLine()};
}

void MarkupCanvasView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF d = displayRect();
    // Only in the surface it was drawn into (not in a grab, not in a surface
    // made since for another size or density), once, and only where the
    // capture is still shown where it was drawn.
    const QPaintDevice* device = redirected(nullptr);
    const auto* surface =
        device && device->devType() == QInternal::Image ? static_cast<const QImage*>(device) : nullptr;
    const bool intoSurface = drawnAhead_ && surface && surface->constBits() == drawnAhead_->pixels &&
                             surface->size() == drawnAhead_->size &&
                             surface->bytesPerLine() == drawnAhead_->bytesPerLine;
    // The record is dropped after the first paint into that surface, even when the capture has
    // moved since and must be drawn again.
    const bool drawnAhead = intoSurface && drawnAhead_->displayed == d;
    if (intoSurface)
        drawnAhead_.reset();
    // Only what the capture leaves uncovered: the fill of a 4K canvas costs
    // as much as drawing the capture. Its edge pixels are blended, so they
    // are filled under; so is all of a capture that may be see-through.
    const QColor background = palette().color(QPalette::Active, QPalette::Window);
    if (drawnAhead || baseImage_.isKnownOpaque()) {
        // The corners are inclusive and take in just the fully covered pixels: a capture from 10.3
        // to 50.7 covers 11 to 49, so 10 and 50 get the background under their blended edges. When
        // drawn ahead, the aligned rectangle matches what drawCaptureLater() filled.
        const QPoint inside(int(std::ceil(d.left())), int(std::ceil(d.top())));
        const QPoint insideEnd(int(std::floor(d.right())) - 1, int(std::floor(d.bottom())) - 1);
        const QRect covered = drawnAhead ? d.toAlignedRect() : QRect(inside, insideEnd);
        for (const QRect& r : QRegion(rect()).subtracted(QRegion(covered)))
            painter.fillRect(r, background);
    } else
        painter.fillRect(rect(), background);
    // From zoom 2 on, the capture's pixels are shown as sharp squares.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, zoom() < 2);
    if (!drawnAhead)
        painter.drawImage(d, baseView_);
    paintRedactions(painter);
    const double s = zoom();
    // Marks are drawn as paths at the zoom, never as an enlarged bitmap.
    const Annotation::Map map = [this](QPointF p) { return imageToView(p); };
    // The crop is held back and painted after the other marks, so that its shade covers them too;
    // one being drawn takes the place of the existing one.
    const Annotation* crop = nullptr;
    for (const AnnotationPtr& a : annotations_) {
        if (a->kind() == Annotation::Kind::crop)
            crop = a.get();
        else if (!a->isRedaction())
            a->draw(painter, map, s);
    }
    if (inProgress_ && !inProgress_->isRedaction() && inProgress_->kind() != Annotation::Kind::crop)
        inProgress_->draw(painter, map, s);
    if (inProgress_ && inProgress_->kind() == Annotation::Kind::crop)
        crop = inProgress_.get();
    if (crop)
        paintCrop(painter, *crop);
    if (selection_) {
        const QRectF box = selection_->boundingBox();
        const QRectF outline = QRectF(imageToView(box.topLeft()), imageToView(box.bottomRight()))
                                   .normalized()
                                   .adjusted(-2, -2, 2, 2);
        QPen pen(palette().color(QPalette::Active, QPalette::Highlight), 1.0);
        pen.setDashPattern({4, 3});
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(outline);
    }
}

void MarkupCanvasView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    pressed_ = true;
    press(event->position());
}

void MarkupCanvasView::mouseMoveEvent(QMouseEvent* event)
{
    if (pressed_ && (event->buttons() & Qt::LeftButton))
        drag(event->position());
}

void MarkupCanvasView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressed_)
        return QWidget::mouseReleaseEvent(event);
    pressed_ = false;
    release();
}

void MarkupCanvasView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    // The hit test comes before cancelText(), and pressed_ is cleared in both special cases so
    // that the release still to come does nothing. Otherwise the second click counts as an
    // ordinary press.
    const AnnotationPtr mark = markAt(viewToImage(event->position()));
    if (mark && mark->kind() == Annotation::Kind::text) {
        // The first click of the two may have begun a new text or a mark; neither is wanted.
        cancelText();
        pressed_ = false;
        inProgress_.reset();
        editText(mark);
        return;
    }
    if (mark && mark->isProposed()) {
        pressed_ = false;
        inProgress_.reset();
        acceptProposal(mark);
        return;
    }
    mousePressEvent(event);
}

void MarkupCanvasView::wheelEvent(QWheelEvent* event)
{
    const QPoint steps = event->angleDelta();
    if (event->modifiers() & Qt::ControlModifier) {
        // A wheel notch is 120 units, so one notch is one zoom step and finer devices get a
        // fraction of it. The point under the pointer stays in place.
        if (steps.y() != 0)
            setZoom(zoom() * std::pow(kZoomStep, steps.y() / 120.0), event->position());
        event->accept();
        return;
    }
    if (!zoom_)
        return QWidget::wheelEvent(event);
    // Zoomed in, the wheel moves the image; with Shift, sideways.
    QPointF delta = QPointF(steps) / 120.0 * 48.0 / *zoom_;
    if (event->modifiers() & Qt::ShiftModifier)
        delta = QPointF(delta.y(), delta.x());
    commitText();
    // A notch is 48 view pixels, so 24 image pixels at zoom 2. Turning the wheel up lowers the
    // centre's y, which moves the image down.
    center_ = clampedCenter(center_ - delta, *zoom_);
    update();
    event->accept();
}

void MarkupCanvasView::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (mods & Qt::ControlModifier) {
        switch (event->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Equal: zoomIn(); return;
        case Qt::Key_Minus: zoomOut(); return;
        case Qt::Key_0: zoomToFit(); return;
        default: break;
        }
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && selection_ && selection_->isProposed()) {
        acceptProposal(selection_);
        return;
    }
    // Ctrl+Z gets here because the switch above returns only for the zoom keys.
    if ((mods & Qt::ControlModifier) && event->key() == Qt::Key_Z) {
        if (mods & Qt::ShiftModifier)
            redo();
        else
            undo();
        return;
    }
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
        deleteSelection();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace quorvel
