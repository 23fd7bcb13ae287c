#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QPainter;

namespace quorvel {

// One mark over a capture. All geometry is in image space: pixels of the
// capture, origin top-left, y down; widths and font sizes are image pixels.
// Marks are shared by identity (selection, move, delete); undo keeps copies.
class Annotation {
public:
    enum class Kind { arrow, rectangle, oval, line, freehand, highlight, text };

    Annotation(Kind kind, std::vector<QPointF> points, QColor color, double lineWidth, QString text = {},
               double fontSize = 0);

    Kind kind() const { return kind_; }
    const std::vector<QPointF>& points() const { return points_; }
    QColor color() const { return color_; }
    double lineWidth() const { return lineWidth_; }
    const QString& text() const { return text_; }
    double fontSize() const { return fontSize_; }

    // A drag reshapes the mark being drawn: extends a stroke, moves the second point of the others.
    void appendPoint(QPointF p) { points_.push_back(p); }
    void setPoint(std::size_t index, QPointF p) { points_.at(index) = p; }

    // The points' extent (for text at least the estimated text extent), grown
    // by the line width on every side: the hit area of the mark.
    QRectF boundingBox() const;
    // Half-open like the hit test wants: the far edges are outside.
    bool hitTest(QPointF imagePoint) const;
    void translate(QPointF offset);

    // Paints with `map` from image space to the painter's space and `scale`
    // destination units per image pixel; the one routine for screen and file.
    using Map = std::function<QPointF(QPointF)>;
    void draw(QPainter& painter, const Map& map, double scale) const;

    std::shared_ptr<Annotation> copy() const { return std::make_shared<Annotation>(*this); }

    static constexpr double kHighlightAlpha = 0.35;
    static constexpr double kArrowWingAngle = 3.14159265358979323846 / 7;

private:
    Kind kind_;
    std::vector<QPointF> points_;
    QColor color_;
    double lineWidth_ = 0;
    QString text_;
    double fontSize_ = 0;
};

using AnnotationPtr = std::shared_ptr<Annotation>;
using AnnotationList = std::vector<AnnotationPtr>;

} // namespace quorvel
