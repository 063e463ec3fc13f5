/*
 * Tests integer segments for a proper crossing, working parametrically in doubles. SetSegment
 * stores one segment and its direction, so FindSelfIntersection tests many segments against it
 * with repeated Intersect calls. Each call resets and then refills the result fields.
 */
#include "LineIntersector.h"

#include <cmath>
#include <cstdint>

namespace morvane {

namespace {
constexpr double kEndPointTolerance = 1e-5;

bool SamePosition(const TGeoLPoint& a, const TGeoLPoint& b) {
    return a.X == b.X && a.Y == b.Y;
}
} // namespace

void TLineIntersector::SetSegment(const TGeoLPoint& a, const TGeoLPoint& b) {
    fa_ = a;
    fb_ = b;
    fdX_ = static_cast<double>(b.X) - a.X;
    fdY_ = static_cast<double>(b.Y) - a.Y;
    length_ = std::sqrt(fdX_ * fdX_ + fdY_ * fdY_);
}

void TLineIntersector::Intersect(const TGeoLPoint& p, const TGeoLPoint& q, bool exact) {
    intersects_ = false;
    atEndPoint_ = false;

    const double ex = static_cast<double>(q.X) - p.X;
    const double ey = static_cast<double>(q.Y) - p.Y;
    // c is the cross product of the two directions. It is zero for parallel segments or a
    // zero-length one, and such pairs, even overlapping collinear ones, never report a crossing.
    const double c = fdX_ * ey - fdY_ * ex;
    if (c == 0)
        return; // parallel or degenerate
    const double wx = static_cast<double>(p.X) - fa_.X;
    const double wy = static_cast<double>(p.Y) - fa_.Y;
    // For stored (0,0)-(10,0) and tested (5,-5)-(5,5), c is 100 and t = s = 0.5, which gives the
    // crossing (5,0).
    const double t = (wx * ey - wy * ex) / c;     // on the stored segment
    const double s = (fdY_ * wx - fdX_ * wy) / c; // on the tested segment
    if (s < 0 || s > 1 || t < 0 || t > 1)
        return;
    if (SamePosition(p, fa_) || SamePosition(p, fb_) || SamePosition(q, fa_) ||
        SamePosition(q, fb_))
        return; // segments that share a node never cross

    const double crossX = p.X + s * ex;
    const double crossY = p.Y + s * ey;
    crossing_.X = RoundToLongInt(crossX);
    crossing_.Y = RoundToLongInt(crossY);
    crossing_.M = RoundToLongInt(fa_.M + t * (static_cast<double>(fb_.M) - fa_.M));
    crossing_.H = RoundToLongInt(fa_.H + t * (static_cast<double>(fb_.H) - fa_.H));
    const std::int64_t testedHeights =
        static_cast<std::int64_t>(RoundToLongInt(p.M + s * (static_cast<double>(q.M) - p.M))) +
        RoundToLongInt(p.H + s * (static_cast<double>(q.H) - p.H));
    heightsMatch_ = testedHeights == static_cast<std::int64_t>(crossing_.M) + crossing_.H;

    if (exact) {
        // Only the stored segment's ends are checked here.
        atEndPoint_ = (crossing_.X == fa_.X && crossing_.Y == fa_.Y) ||
                      (crossing_.X == fb_.X && crossing_.Y == fb_.Y);
    } else {
        auto near = [&](const TGeoLPoint& end) {
            return std::fabs(crossX - end.X) <= kEndPointTolerance &&
                   std::fabs(crossY - end.Y) <= kEndPointTolerance;
        };
        atEndPoint_ = near(fa_) || near(fb_);
    }
    intersects_ = !atEndPoint_;
}

} // namespace morvane
