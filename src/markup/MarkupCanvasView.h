#pragma once

#include "Annotation.h"
#include "MarkupTool.h"
#include "core/Image.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include <QLineEdit>

namespace quorvel {

// The drawing surface: the capture fitted into the view, the marks over it,
// presses that draw, select and move marks, an in-place text field, and the
// undo history as separate copies of the mark list. View space is the
// widget's (points, y down); marks live in image space.
class MarkupCanvasView : public QWidget {
    Q_OBJECT
public:
    explicit MarkupCanvasView(const Image& image, QWidget* parent = nullptr);
    ~MarkupCanvasView() override;

    MarkupTool currentTool = MarkupTool::arrow;
    QColor currentColor{255, 59, 48};
    double currentLineWidthPoints = 4.0; // view points at the zoom of the press
    double currentFontImagePx = 40.0;
    std::function<void()> onChange; // after every change of the marks or of the stacks

    const Image& baseImage() const { return baseImage_; }
    const AnnotationList& annotations() const { return annotations_; }
    const AnnotationPtr& selection() const { return selection_; }
    const AnnotationPtr& inProgress() const { return inProgress_; }
    std::size_t undoDepth() const { return undoStack_.size(); }
    std::size_t redoDepth() const { return redoStack_.size(); }
    QLineEdit* textField() const { return textField_.data(); }

    void undo();
    void redo();
    void deleteSelection();
    // Ends typing: a non-blank text becomes a mark (one undo step).
    void commitText();
    // Ends typing without a mark.
    void cancelText();
    // The capture with every mark painted in at its full pixel size; absent for an empty image.
    std::optional<Image> render();

    // Where the image is shown: fitted into the view, centred, enlarged or reduced.
    QRectF displayRect() const;
    double zoom() const;
    QPointF imageToView(QPointF image) const;
    QPointF viewToImage(QPointF view) const;

    // The press, drag and release of the left button at a view point; the mouse events call these.
    void press(QPointF view);
    void drag(QPointF view);
    void release();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AnnotationList snapshot() const;
    void pushUndo();
    void changed();
    void beginTextEditing(QPointF view, QPointF image);
    void endTextField();
    double newMarkLineWidth() const;

    const Image baseImage_;
    const QImage baseView_; // reads the capture's pixels; never painted on
    AnnotationList annotations_;
    std::vector<AnnotationList> undoStack_;
    std::vector<AnnotationList> redoStack_;
    std::optional<AnnotationList> pendingMoveSnapshot_;
    bool didMoveSelection_ = false;
    AnnotationPtr inProgress_;
    AnnotationPtr selection_;
    std::optional<QPointF> lastDragImagePoint_;
    QPointer<QLineEdit> textField_;
    std::optional<QPointF> pendingTextPoint_;
    bool pressed_ = false;
};

} // namespace quorvel
