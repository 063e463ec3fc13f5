// The segment-crossing test behind the self-intersection search of element
// geometry.
#pragma once

#include <contracts/elements/GeoInfo.h>

namespace morvane {

class TLineIntersector {
public:
    // Stores segment a -> b, its direction b - a and its length (hundredths).
    void SetSegment(const TGeoLPoint& a, const TGeoLPoint& b);
    // Tests segment p -> q against the stored one and leaves the result in
    // Intersects, AtEndPoint, Crossing and HeightsMatch. Segments that share an
    // end point never cross. With exact the rounded crossing is compared with
    // the stored end points; otherwise the unrounded crossing within 1e-5
    // counts as on them.
    void Intersect(const TGeoLPoint& p, const TGeoLPoint& q, bool exact);

    double Length() const { return length_; }
    bool Intersects() const { return intersects_; }
    bool AtEndPoint() const { return atEndPoint_; }
    bool HeightsMatch() const { return heightsMatch_; }
    // The crossing of the last test: X and Y on the tested segment, M and H
    // interpolated on the stored one.
    const TGeoLPoint& Crossing() const { return crossing_; }

private:
    TGeoLPoint fa_{};
    TGeoLPoint fb_{};
    double length_ = 0;
    double fdX_ = 0;
    double fdY_ = 0;
    TGeoLPoint crossing_{};
    bool intersects_ = false;
    bool atEndPoint_ = false;
    bool heightsMatch_ = false;
};

} // namespace morvane
