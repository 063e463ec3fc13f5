/*
 * Draws map figures on a QPainter held by reference. SetPen turns the map pen into a QPen and a
 * composition mode, and the shape methods draw integer points. The brush is cleared once, so
 * polygons and rectangles come out as outlines only.
 */
#include "appc/ui/MapView.h"

#include <QPolygon>

namespace appc {
namespace {

QPoint ToQPoint(morvane::TIntPoint p) {
    return {p.X, p.Y};
}

QPolygon ToQPolygon(const std::vector<morvane::TIntPoint>& points) {
    QPolygon polygon;
    for (const morvane::TIntPoint& p : points)
        polygon << ToQPoint(p);
    return polygon;
}

// TColor keeps red in its low byte.
QColor ToQColor(TColor color) {
    // Red is the low byte, green the second and blue the third; any higher byte is ignored. For
    // example, 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF.
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

} // namespace

TQtMapCanvas::TQtMapCanvas(QPainter& painter) : painter_(painter) {
    painter_.setBrush(Qt::NoBrush);
    // With antialiasing off, a figure drawn twice in the inverting mode touches exactly the same
    // pixels.
    painter_.setRenderHint(QPainter::Antialiasing, false);
    // Applies the default pen so the painter matches pen_ from the start.
    SetPen(pen_);
}

void TQtMapCanvas::SetPen(const TMapPen& pen) {
    pen_ = pen;
    QPen qpen(ToQColor(pen.Color));
    qpen.setWidth(pen.Width);
    qpen.setStyle(pen.Style == TPenStyle::psDot ? Qt::DotLine : Qt::SolidLine);
    painter_.setPen(qpen);
    // Every mode other than pmNotXor draws normally over the destination.
    painter_.setCompositionMode(pen.Mode == TPenMode::pmNotXor
                                    ? QPainter::RasterOp_NotSourceXorDestination
                                    : QPainter::CompositionMode_SourceOver);
}

void TQtMapCanvas::Line(morvane::TIntPoint from, morvane::TIntPoint to) {
    painter_.drawLine(ToQPoint(from), ToQPoint(to));
}

void TQtMapCanvas::Polyline(const std::vector<morvane::TIntPoint>& points) {
    painter_.drawPolyline(ToQPolygon(points));
}

void TQtMapCanvas::Polygon(const std::vector<morvane::TIntPoint>& points) {
    painter_.drawPolygon(ToQPolygon(points));
}

void TQtMapCanvas::Rectangle(morvane::TIntPoint topLeft, morvane::TIntPoint bottomRight) {
    // A QRect built from two corners includes bottomRight, so its width is right - left + 1.
    painter_.drawRect(QRect(ToQPoint(topLeft), ToQPoint(bottomRight)));
}

} // namespace appc
