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
    // Crop marks the part kept; pixelate and blackout act on the capture's
    // own pixels, under every other mark.
    enum class Kind { arrow, rectangle, oval, line, freehand, highlight, text, step, crop, pixelate, blackout };

    Annotation(Kind kind, std::vector<QPointF> points, QColor color, double lineWidth, QString text = {},
               double fontSize = 0);

    Kind kind() const { return kind_; }
    const std::vector<QPointF>& points() const { return points_; }
    QColor color() const { return color_; }
    double lineWidth() const { return lineWidth_; }
    const QString& text() const { return text_; }
    double fontSize() const { return fontSize_; }
    // A step marker's number: its place among the step markers, from 1.
    int stepNumber() const { return stepNumber_; }
    // A box offered by the program rather than drawn; the user accepts or removes it.
    bool isProposed() const { return proposed_; }
    bool isRedaction() const { return kind_ == Kind::pixelate || kind_ == Kind::blackout; }

    void setText(QString text) { text_ = std::move(text); }
    void setColor(QColor color) { color_ = color; }
    void setStepNumber(int n) { stepNumber_ = n; }
    void setProposed(bool proposed) { proposed_ = proposed; }
    // Numbers the step markers 1, 2, 3… in list order, so removing one closes the gap.
    static void renumberSteps(const std::vector<std::shared_ptr<Annotation>>& marks);
    // The two-point kinds' rectangle in image space (normalized).
    QRectF box() const;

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
    // Crop and pixelate need more than the mark (the canvas paints them);
    // a proposed black-out is only an outline until it is accepted.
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
    int stepNumber_ = 0;
    bool proposed_ = false;
};

using AnnotationPtr = std::shared_ptr<Annotation>;
using AnnotationList = std::vector<AnnotationPtr>;

} // namespace quorvel
