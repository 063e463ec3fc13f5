// The map canvas over a QPainter: the inverting pen mode becomes the raster
// operation NOT (source XOR destination), so on a raster device drawing the
// same figure twice gives the picture back.
#pragma once

#include "appc/MapView.h"

#include <QPainter>

namespace appc {

class TQtMapCanvas : public TMapCanvas {
public:
    // Draws on painter, which stays the caller's and must be active.
    explicit TQtMapCanvas(QPainter& painter);

    TMapPen Pen() const override { return pen_; }
    void SetPen(const TMapPen& pen) override;
    void Line(morvane::TIntPoint from, morvane::TIntPoint to) override;
    void Polyline(const std::vector<morvane::TIntPoint>& points) override;
    void Polygon(const std::vector<morvane::TIntPoint>& points) override;
    void Rectangle(morvane::TIntPoint topLeft, morvane::TIntPoint bottomRight) override;

private:
    QPainter& painter_;
    TMapPen pen_;
};

} // namespace appc
