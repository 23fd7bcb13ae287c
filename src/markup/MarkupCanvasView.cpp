#include "MarkupCanvasView.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace quorvel {

MarkupCanvasView::MarkupCanvasView(const Image& image, QWidget* parent)
    : QWidget(parent), baseImage_(image), baseView_(image.toQImage())
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(image.width(), image.height());
}

MarkupCanvasView::~MarkupCanvasView() = default;

QRectF MarkupCanvasView::displayRect() const
{
    const QRectF bounds = rect();
    const double iw = baseImage_.width(), ih = baseImage_.height();
    if (iw <= 0 || ih <= 0)
        return bounds;
    const double s = std::min(bounds.width() / iw, bounds.height() / ih);
    const QSizeF size(iw * s, ih * s);
    return QRectF(bounds.center().x() - size.width() / 2, bounds.center().y() - size.height() / 2, size.width(),
                  size.height());
}

double MarkupCanvasView::zoom() const
{
    if (baseImage_.width() <= 0)
        return 1.0;
    return displayRect().width() / baseImage_.width();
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
    if (baseImage_.width() > 0 && s <= 0)
        return QPointF(0, 0);
    const QRectF d = displayRect();
    return QPointF((view.x() - d.left()) / s, (view.y() - d.top()) / s);
}

double MarkupCanvasView::newMarkLineWidth() const
{
    return currentLineWidthPoints * baseImage_.width() / std::max(1.0, displayRect().width());
}

AnnotationList MarkupCanvasView::snapshot() const
{
    AnnotationList copies;
    copies.reserve(annotations_.size());
    for (const AnnotationPtr& a : annotations_)
        copies.push_back(a->copy());
    return copies;
}

void MarkupCanvasView::pushUndo()
{
    undoStack_.push_back(snapshot());
    redoStack_.clear();
}

void MarkupCanvasView::changed()
{
    if (onChange)
        onChange();
    update();
}

void MarkupCanvasView::press(QPointF p)
{
    commitText();
    const QPointF ip = viewToImage(p);
    if (currentTool == MarkupTool::select) {
        selection_.reset();
        for (auto it = annotations_.rbegin(); it != annotations_.rend(); ++it)
            if ((*it)->hitTest(ip)) {
                selection_ = *it;
                break;
            }
        lastDragImagePoint_ = ip;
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
    inProgress_ = std::make_shared<Annotation>(
        kind, std::vector<QPointF>(std::size_t(MarkupTools::startPointCount(kind)), ip), currentColor,
        newMarkLineWidth());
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
    const Annotation::Kind kind = inProgress_->kind();
    if (kind == Annotation::Kind::freehand || kind == Annotation::Kind::highlight)
        inProgress_->appendPoint(ip);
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
        if (box.width() <= 3 && box.height() <= 3 && mark->points().size() < 3) {
            update();
            return;
        }
        pushUndo();
        annotations_.push_back(mark);
        selection_ = mark;
        changed();
        return;
    }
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
    commitText();
    if (undoStack_.empty())
        return;
    AnnotationList restored = std::move(undoStack_.back());
    undoStack_.pop_back();
    redoStack_.push_back(snapshot());
    annotations_ = std::move(restored);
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
    const AnnotationPtr target = selection_ ? selection_ : (annotations_.empty() ? nullptr : annotations_.back());
    if (!target)
        return;
    const auto it = std::find(annotations_.begin(), annotations_.end(), target);
    if (it == annotations_.end())
        return;
    pushUndo();
    annotations_.erase(it);
    selection_.reset();
    changed();
}

void MarkupCanvasView::beginTextEditing(QPointF p, QPointF ip)
{
    const double fv = currentFontImagePx * zoom();
    const double h = 1.2 * fv;
    auto* field = new QLineEdit(this);
    field->setGeometry(QRectF(p.x() - 2, p.y() - 3, 220, h + 6).toRect());
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setWeight(QFont::DemiBold);
    font.setPixelSize(std::max(8, int(std::lround(fv))));
    field->setFont(font);
    QPalette palette = field->palette();
    palette.setColor(QPalette::Text, currentColor);
    QColor background = palette.color(QPalette::Base);
    background.setAlphaF(0.9);
    palette.setColor(QPalette::Base, background);
    field->setPalette(palette);
    field->setFrame(true);
    field->setPlaceholderText(QStringLiteral("Type\u2026"));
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
    textField_.clear();
    pendingTextPoint_.reset();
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
    const QString text = textField_->text().trimmed();
    const QPointF point = *pendingTextPoint_;
    endTextField();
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
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

std::optional<Image> MarkupCanvasView::render()
{
    commitText();
    const int w = baseImage_.width(), h = baseImage_.height();
    if (w < 1 || h < 1)
        return std::nullopt;
    // A copy: the capture's pixels may be shared with the history and the thumbnail.
    QImage canvas = baseView_.copy();
    if (canvas.isNull())
        return std::nullopt;
    QPainter painter(&canvas);
    const Annotation::Map identity = [](QPointF p) { return p; };
    for (const AnnotationPtr& a : annotations_)
        a->draw(painter, identity, 1.0);
    painter.end();
    Image out = Image::fromQImage(canvas);
    if (out.isNull())
        return std::nullopt;
    return out;
}

void MarkupCanvasView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QRectF d = displayRect();
    painter.drawImage(d, baseView_);
    const double s = zoom();
    const Annotation::Map map = [this](QPointF p) { return imageToView(p); };
    for (const AnnotationPtr& a : annotations_)
        a->draw(painter, map, s);
    if (inProgress_)
        inProgress_->draw(painter, map, s);
    if (selection_) {
        const QRectF box = selection_->boundingBox();
        const QRectF outline = QRectF(imageToView(box.topLeft()), imageToView(box.bottomRight()))
                                   .normalized()
                                   .adjusted(-2, -2, 2, 2);
        QPen pen(palette().color(QPalette::Highlight), 1.0);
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

void MarkupCanvasView::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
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
