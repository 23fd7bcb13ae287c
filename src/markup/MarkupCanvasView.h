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
    double imageScale = 1.0; // the capture's pixels per point, for snapping a crop
    std::function<void()> onChange; // after every change of the marks or of the stacks

    const Image& baseImage() const { return baseImage_; }
    const AnnotationList& annotations() const { return annotations_; }
    const AnnotationPtr& selection() const { return selection_; }
    const AnnotationPtr& inProgress() const { return inProgress_; }
    std::size_t undoDepth() const { return undoStack_.size(); }
    std::size_t redoDepth() const { return redoStack_.size(); }
    QLineEdit* textField() const { return textField_.data(); }
    // The text mark the open field edits, absent while a new one is typed.
    const AnnotationPtr& editedText() const { return editedText_; }

    // Marks read back from where they were kept: the starting state, no undo step.
    void setAnnotations(AnnotationList marks);

    void undo();
    void redo();
    void deleteSelection();
    // Removes one mark (one undo step).
    void removeMark(const AnnotationPtr& mark);
    // Ends typing: a non-blank text becomes a mark (one undo step).
    void commitText();
    // Ends typing without a mark.
    void cancelText();
    // Gives the selected mark the colour (one undo step); redactions and the crop have none.
    void recolorSelection(QColor color);
    // Opens the text field over an existing text mark, its text ready to change.
    void editText(const AnnotationPtr& mark);
    // The topmost mark under an image point.
    AnnotationPtr markAt(QPointF imagePoint) const;

    // Black-out boxes the program offers (native pixels), drawn as proposals
    // until the user accepts or removes each; one undo step.
    void proposeRedactions(const std::vector<QRect>& nativeBoxes);
    bool hasProposals() const;
    // Makes a proposed box a real black-out (one undo step).
    void acceptProposal(const AnnotationPtr& mark);

    // The capture with every mark painted in at its full pixel size, cut to
    // the crop when there is one; absent for an empty image. Redactions act
    // on the capture's pixels under every other mark; a proposal not yet
    // accepted is left out (the editor asks first).
    std::optional<Image> render();
    // The same, to be made later off the main thread: the marks as they are
    // now are copied, so editing may go on meanwhile.
    std::function<std::optional<Image>()> renderLater();
    // The crop in native pixels, empty when there is none.
    QRect cropRect() const;

    // Zoom: absent fits the capture into the view; otherwise view points per
    // image pixel, with the image point shown at the view's centre.
    std::optional<double> zoomSetting() const { return zoom_; }
    void setZoom(double zoom, std::optional<QPointF> anchorView = std::nullopt);
    void zoomIn();
    void zoomOut();
    void zoomToFit();
    double fitZoom() const;
    static constexpr double kMinZoom = 0.05, kMaxZoom = 16.0, kZoomStep = 1.25;

    // Where the image is shown: fitted into the view, centred, enlarged or reduced.
    QRectF displayRect() const;

    // The capture on its background as the canvas shows it now, to be drawn
    // off the main thread into the pixels of the window's surface, where the
    // canvas's top-left is at `origin`. Once it has been, captureDrawnIn()
    // lets the next paint leave it as it finds it: where it paints into that
    // same surface and nothing moved since.
    std::function<void(QImage& surface)> drawCaptureLater(QPoint origin) const;
    void captureDrawnIn(const QImage& surface, QRectF displayed);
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
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    // Nothing on the canvas shows the focus; Qt's default draws it all again.
    void focusInEvent(QFocusEvent*) override {}
    void focusOutEvent(QFocusEvent*) override {}

private:
    AnnotationList snapshot() const;
    void pushUndo();
    void changed();
    void beginTextEditing(QPointF view, QPointF image, const QString& text = {}, QColor color = {},
                          double fontImagePx = 0);
    void paintRedactions(QPainter& painter);
    void paintCrop(QPainter& painter, const Annotation& crop);
    QPointF clampedCenter(QPointF center, double zoom) const;
    void endTextField();
    double newMarkLineWidth() const;

    const Image baseImage_;
    const QImage baseView_; // reads the capture's pixels; never painted on
    struct DrawnAhead {
        QRectF displayed;
        const uchar* pixels;
        QSize size;
        qsizetype bytesPerLine;
    };
    std::optional<DrawnAhead> drawnAhead_; // the surface that already shows the capture, and where
    AnnotationList annotations_;
    std::vector<AnnotationList> undoStack_;
    std::vector<AnnotationList> redoStack_;
    std::optional<AnnotationList> pendingMoveSnapshot_;
    bool didMoveSelection_ = false;
    AnnotationPtr inProgress_;
    AnnotationPtr selection_;
    AnnotationPtr editedText_;
    std::optional<double> zoom_;
    QPointF center_; // image point at the view's centre while zoomed
    // Pixelated boxes as last shown, by their pixels: recomputed only when one changes.
    mutable std::vector<std::pair<QRect, QImage>> pixelCache_;
    std::optional<QPointF> lastDragImagePoint_;
    QPointer<QLineEdit> textField_;
    std::optional<QPointF> pendingTextPoint_;
    bool pressed_ = false;
};

} // namespace quorvel
