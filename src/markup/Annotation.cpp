/*
 * Measures, hit-tests, moves and paints one mark from its kind, its points and a few style values.
 * The points stay in image space: measuring and moving work on them directly, while painting sends
 * each point it uses through the caller's map and multiplies widths and font sizes by the scale,
 * so the two must describe the same zoom. The hit test rests on the bounding box, which is
 * computed anew from the points at each call. Step numbers come from a pass over the whole list,
 * which has to run after step marks are added, removed or reordered and before they are painted.
 */
#include "Annotation.h"

#include <QFont>
#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {

// User-perceived characters, so an accented letter or an emoji counts once.
int graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int n = 0;
    // The finder starts at 0 and stops after each character, the end included, so the stops equal
    // the characters; empty text gives 0.
    while (finder.toNextBoundary() != -1)
        ++n;
    return n;
}

QPen strokePen(const QColor& color, double width, Qt::PenCapStyle cap)
{
    QPen pen(color, width, Qt::SolidLine, cap, Qt::RoundJoin);
    return pen;
}

} // namespace

Annotation::Annotation(Kind kind, std::vector<QPointF> points, QColor color, double lineWidth, QString text,
                       double fontSize)
    : kind_(kind), points_(std::move(points)), color_(color), lineWidth_(lineWidth), text_(std::move(text)),
      fontSize_(fontSize)
{
}

QRectF Annotation::boundingBox() const
{
    // An empty box hits nothing, since the hit test leaves out the far edges.
    if (points_.empty())
        return QRectF(0, 0, 0, 0);
    double minX = points_.front().x(), maxX = minX, minY = points_.front().y(), maxY = minY;
    for (const QPointF& p : points_) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    double width = maxX - minX, height = maxY - minY;
    // A step's point is the centre of its disc and the font size its diameter: size 28 and line
    // width 3 at (100, 100) give a box from 83 to 117 both ways.
    if (kind_ == Kind::step) {
        const double r = fontSize_ / 2;
        return QRectF(minX - r - lineWidth_, minY - r - lineWidth_, 2 * (r + lineWidth_), 2 * (r + lineWidth_));
    }
    if (kind_ == Kind::text) {
        // Empty text counts as one character, so it can still be hit. Five characters at size 20
        // are taken as 60 wide and 28 high.
        const int n = std::max(1, graphemeCount(text_));
        width = std::max(width, fontSize_ * n * 0.6);
        height = std::max(height, fontSize_ * 1.4);
    }
    // The margin keeps a level line hittable: at y = 10 with width 4 it covers 6 up to 14, where
    // its bare extent would have no height.
    return QRectF(minX - lineWidth_, minY - lineWidth_, width + 2 * lineWidth_, height + 2 * lineWidth_);
}

bool Annotation::hitTest(QPointF p) const
{
    const QRectF box = boundingBox();
    return p.x() >= box.left() && p.x() < box.left() + box.width() && p.y() >= box.top() &&
           p.y() < box.top() + box.height();
}

QRectF Annotation::box() const
{
    if (points_.size() < 2)
        return {};
    // The second point may lie above or left of the first: (50, 40) and (10, 20) give a 40 by 20
    // box at (10, 20).
    return QRectF(points_[0], points_[1]).normalized();
}

void Annotation::renumberSteps(const std::vector<std::shared_ptr<Annotation>>& marks)
{
    int n = 0;
    for (const auto& mark : marks)
        if (mark->kind() == Kind::step)
            mark->setStepNumber(++n);
}

void Annotation::translate(QPointF offset)
{
    for (QPointF& p : points_)
        p += offset;
}

void Annotation::draw(QPainter& painter, const Map& map, double scale) const
{
    // Zoomed far out, a stroke still gets one unit: width 2 at scale 0.25 would be 0.5.
    const double w = std::max(1.0, scale * lineWidth_);
    // Cases leave by break, not return, so that the restore at the end always runs.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setBrush(Qt::NoBrush);
    switch (kind_) {
    case Kind::arrow:
    case Kind::line: {
        if (points_.size() < 2)
            break;
        const QPointF p0 = map(points_[0]), p1 = map(points_[1]);
        QPainterPath path(p0);
        path.lineTo(p1);
        if (kind_ == Kind::arrow) {
            const double a = std::atan2(p1.y() - p0.y(), p1.x() - p0.x());
            // Wings grow with strokes wider than 4: at scale 1, width 2 gives 14 and width 6 gives
            // 21.
            const double length = std::max(14 * scale, 3.5 * w);
            // For an arrow pointing right the angle is 0 and the wings lie at about ±154 degrees,
            // running back from the tip.
            for (const double wing : {a + M_PI - kArrowWingAngle, a - M_PI + kArrowWingAngle}) {
                path.moveTo(p1);
                path.lineTo(p1 + length * QPointF(std::cos(wing), std::sin(wing)));
            }
        }
        painter.strokePath(path, strokePen(color_, w, Qt::RoundCap));
        break;
    }
    case Kind::rectangle:
    case Kind::oval: {
        if (points_.size() < 2)
            break;
        const QRectF r = QRectF(map(points_[0]), map(points_[1])).normalized();
        QPainterPath path;
        if (kind_ == Kind::rectangle)
            path.addRect(r);
        else
            path.addEllipse(r);
        painter.strokePath(path, strokePen(color_, w, Qt::SquareCap));
        break;
    }
    case Kind::freehand:
    case Kind::highlight: {
        if (points_.size() < 2)
            break;
        QPainterPath path(map(points_[0]));
        for (std::size_t i = 1; i < points_.size(); ++i)
            path.lineTo(map(points_[i]));
        if (kind_ == Kind::freehand) {
            painter.strokePath(path, strokePen(color_, w, Qt::RoundCap));
        } else {
            // One stroke of the whole path: where it crosses itself it is not darkened twice.
            QColor translucent = color_;
            translucent.setAlphaF(kHighlightAlpha);
            painter.strokePath(path, strokePen(translucent, std::max(3 * w, 8 * scale), Qt::RoundCap));
        }
        break;
    }
    case Kind::step: {
        if (points_.empty())
            break;
        const double d = scale * fontSize_;
        if (d <= 0)
            break;
        const QPointF c = map(points_[0]);
        const QRectF disc(c.x() - d / 2, c.y() - d / 2, d, d);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        painter.drawEllipse(disc);
        QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setWeight(QFont::Bold);
        // Two digits need a smaller font to fit: a disc of 28 takes 17 pixels for "9" and 13 for
        // "10".
        font.setPixelSize(std::max(1, int(std::lround(d * (stepNumber_ >= 10 ? 0.45 : 0.6)))));
        painter.setFont(font);
        // White on light colours is unreadable; the number takes the contrasting one.
        painter.setPen(color_.lightnessF() > 0.6 ? Qt::black : Qt::white);
        painter.drawText(disc, Qt::AlignCenter, QString::number(stepNumber_));
        break;
    }
    case Kind::blackout: {
        if (points_.size() < 2)
            break;
        const QRectF r = QRectF(map(points_[0]), map(points_[1])).normalized();
        if (proposed_) {
            QColor wash(0, 0, 0, 90);
            painter.fillRect(r, QBrush(wash, Qt::BDiagPattern));
            QPen pen(QColor(255, 59, 48), std::max(1.0, 2 * scale), Qt::DashLine);
            painter.setPen(pen);
            painter.drawRect(r);
        }
        else {
            // Smoothed edges would blend black with the pixels beneath; without smoothing, each
            // pixel is either wholly black or untouched.
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.fillRect(r, QColor(0, 0, 0));
        }
        break;
    }
    case Kind::crop:
    case Kind::pixelate: break;
    case Kind::text: {
        if (points_.empty())
            break;
        const double fs = scale * fontSize_;
        if (fs <= 0)
            break;
        QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setWeight(QFont::DemiBold);
        font.setPixelSize(std::max(1, int(std::lround(fs))));
        painter.setFont(font);
        painter.setPen(color_);
        // The first line hangs down from the text point.
        const QPointF p = map(points_[0]);
        // The rectangle is far larger than the text, so only the text's own line breaks start a
        // new line.
        painter.drawText(QRectF(p.x(), p.y(), 1e6, 1.2 * fs * 1e3), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
                         text_);
        break;
    }
    }
    painter.restore();
}

} // namespace quorvel
