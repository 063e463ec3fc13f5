/*
 * Tests whether two segments given in integer hundredths cross, computing in double so that
 * products of coordinates cannot overflow. SetSegment must come first: it stores one segment with
 * its direction and length. Each Intersect call then tests another segment against that one and
 * overwrites the result fields. FindSelfIntersection sets one edge and tests many others against
 * it.
 */
#include <cmath>
#include <cstdint>
#include <morvane/LineIntersector.h>

namespace morvane {

namespace {
constexpr double kEndPointTolerance = 1e-5;

bool SamePosition(const TGeoLPoint& A, const TGeoLPoint& B) {
    return A.X == B.X && A.Y == B.Y;
}
} // namespace

void TLineIntersector::SetSegment(const TGeoLPoint& A, const TGeoLPoint& B) {
    FA = A;
    FB = B;
    FdX = static_cast<double>(B.X) - A.X;
    FdY = static_cast<double>(B.Y) - A.Y;
    FLength = std::sqrt(FdX * FdX + FdY * FdY);
}

// C is the cross product of the two directions. T and S give the crossing's position along the
// stored and the tested segment, from 0 at the start to 1 at the end. Example: stored
// (0,0)-(100,0) and tested (50,-50)-(50,50) give C 10000, T 0.5, S 0.5 and a crossing at (50,0).
// Early returns leave Crossing and HeightsMatch from the previous call.
void TLineIntersector::Intersect(const TGeoLPoint& P, const TGeoLPoint& Q, bool Exact) {
    FIntersects = false;
    FAtEndPoint = false;

    const double EX = static_cast<double>(Q.X) - P.X;
    const double EY = static_cast<double>(Q.Y) - P.Y;
    const double C = FdX * EY - FdY * EX;
    if (C == 0)
        return; // parallel or degenerate
    const double WX = static_cast<double>(P.X) - FA.X;
    const double WY = static_cast<double>(P.Y) - FA.Y;
    const double T = (WX * EY - WY * EX) / C;   // on the stored segment
    const double S = (FdY * WX - FdX * WY) / C; // on the tested segment
    if (S < 0 || S > 1 || T < 0 || T > 1)
        return;
    if (SamePosition(P, FA) || SamePosition(P, FB) || SamePosition(Q, FA) || SamePosition(Q, FB))
        return; // segments that share a node never cross

    const double CrossX = P.X + S * EX;
    const double CrossY = P.Y + S * EY;
    FCrossing.X = RoundToLongInt(CrossX);
    FCrossing.Y = RoundToLongInt(CrossY);
    FCrossing.M = RoundToLongInt(FA.M + T * (static_cast<double>(FB.M) - FA.M));
    FCrossing.H = RoundToLongInt(FA.H + T * (static_cast<double>(FB.H) - FA.H));
    const std::int64_t TestedHeights =
        static_cast<std::int64_t>(RoundToLongInt(P.M + S * (static_cast<double>(Q.M) - P.M))) +
        RoundToLongInt(P.H + S * (static_cast<double>(Q.H) - P.H));
    // Compares M plus H at the crossing as taken from each segment.
    FHeightsMatch = TestedHeights == static_cast<std::int64_t>(FCrossing.M) + FCrossing.H;

    // Only the stored segment's ends are checked; a crossing there counts as touching, not
    // crossing.
    if (Exact) {
        FAtEndPoint = (FCrossing.X == FA.X && FCrossing.Y == FA.Y) ||
                      (FCrossing.X == FB.X && FCrossing.Y == FB.Y);
    } else {
        auto Near = [&](const TGeoLPoint& End) {
            return std::fabs(CrossX - End.X) <= kEndPointTolerance &&
                   std::fabs(CrossY - End.Y) <= kEndPointTolerance;
        };
        FAtEndPoint = Near(FA) || Near(FB);
    }
    FIntersects = !FAtEndPoint;
}

} // namespace morvane
