// The segment-crossing test behind the self-intersection search of element
// geometry.
#pragma once

#include <morvane/GeoInfo.h>

namespace morvane {

class TLineIntersector {
public:
    // Stores segment A -> B, its direction B - A and its length (hundredths).
    void SetSegment(const TGeoLPoint& A, const TGeoLPoint& B);
    // Tests segment P -> Q against the stored one and leaves the result in
    // Intersects, AtEndPoint, Crossing and HeightsMatch. Segments that share an
    // end point never cross. Exact compares the rounded crossing with the stored
    // end points; otherwise the unrounded crossing within 1e-5 counts as on them.
    void Intersect(const TGeoLPoint& P, const TGeoLPoint& Q, bool Exact);

    double Length() const { return FLength; }
    bool Intersects() const { return FIntersects; }
    bool AtEndPoint() const { return FAtEndPoint; }
    bool HeightsMatch() const { return FHeightsMatch; }
    // The crossing of the last test: X and Y on the tested segment, M and H
    // interpolated on the stored one.
    const TGeoLPoint& Crossing() const { return FCrossing; }

private:
    TGeoLPoint FA{};
    TGeoLPoint FB{};
    double FLength = 0;
    double FdX = 0;
    double FdY = 0;
    TGeoLPoint FCrossing{};
    bool FIntersects = false;
    bool FAtEndPoint = false;
    bool FHeightsMatch = false;
};

} // namespace morvane
