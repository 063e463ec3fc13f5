/*
 * Tests the geometry record TGeoInfo and the free helpers around it, from conversions between
 * metres and integer hundredths up to self-intersection search, untangling, thinning, node editing
 * and the binary stream record. Each test builds its geometry with MakeGeo and compares node lists
 * through NodesOf. Stream tests save into a memory stream and load the bytes back, including
 * truncated and damaged records, which must raise plat::Exception with a given message.
 */
#include "LineIntersector.h"
#include "qarn/ReleasePtr.h"
#include <contracts/elements/GeoInfo.h>
#include <plat/Exceptions.h>
#include <plat/Stream.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <span>
#include <string>
#include <vector>

using namespace morvane;

namespace {

using TGeoPtr = qarn::TReleasePtr<TGeoInfo>;

// Sets the shape before any node is added, and returns the geometry in a TReleasePtr so that it is
// released when the pointer leaves scope, even after a failed ASSERT.
TGeoPtr MakeGeo(std::uint8_t shape, const std::vector<TGeoLPoint>& nodes) {
    TGeoPtr geo(new TGeoInfo);
    geo->ShapeType = shape;
    for (const TGeoLPoint& node : nodes)
        geo->AddLPoint(node);
    return geo;
}

// Copies the nodes by index through GetLPoint, so that whole node lists can be compared with
// EXPECT_EQ and printed on failure.
std::vector<TGeoLPoint> NodesOf(const TGeoInfo& geo) {
    std::vector<TGeoLPoint> nodes;
    for (int i = 0; i < geo.Count(); ++i)
        nodes.push_back(geo.GetLPoint(i));
    return nodes;
}

// The expected values show halves rounding to even (0.5 to 0, 1.5 to 2, 2.5 to 2) and clamping to
// plus or minus 2147483647. Even -2147483648.0 clamps to -2147483647, so the range is symmetric,
// and NaN gives 0.
TEST(GeoConversion, RoundToLongIntRoundsHalvesToEvenAndClamps) {
    const struct {
        double Value;
        std::int32_t Expected;
    } cases[] = {
        {0.5, 0},
        {1.5, 2},
        {2.5, 2},
        {-0.5, 0},
        {-1.5, -2},
        {-2.5, -2},
        {1.4999, 1},
        {2147483647.4, 2147483647},
        {3e9, 2147483647},
        {-3e9, -2147483647},
        {-2147483648.0, -2147483647},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundToLongInt(c.Value), c.Expected) << c.Value;
}

TEST(GeoConversion, PointsConvertBetweenMetresAndHundredths) {
    const TGeoLPoint l = PointToLPoint({0.125, 0.375, -20000.0, 123.456});
    EXPECT_EQ(l, (TGeoLPoint{12, 38, kNoGroundLevel, 12346}));
    const TGeoPoint p = LPointToPoint({12345, -5, 0, 1});
    EXPECT_DOUBLE_EQ(p.X, 123.45);
    EXPECT_DOUBLE_EQ(p.Y, -0.05);
    EXPECT_DOUBLE_EQ(p.H, 0.01);
}

TEST(GeoConversion, DistancesAndDirections) {
    EXPECT_DOUBLE_EQ(PointDistance(0, 0, 3, 4), 5);
    // A squared distance under 1e-6 returns exactly 0. Here 0.0005² + 0.0005² = 5e-7.
    EXPECT_EQ(PointDistance(0, 0, 0.0005, 0.0005), 0) << "squared distance below 1e-6";
    const double pi = std::numbers::pi;
    // Angles run counter-clockwise from the positive x axis within [0, 2π). A zero-length
    // direction to (0,0) gives 3π/2, the same as straight down.
    const struct {
        double X2, Y2, Expected;
    } cases[] = {{1, 0, 0},   {0, 1, pi / 2},      {0, -1, 3 * pi / 2}, {0, 0, 3 * pi / 2},
                 {-1, 0, pi}, {1, -1, 7 * pi / 4}, {-1, 1, 3 * pi / 4}};
    for (const auto& c : cases)
        EXPECT_NEAR(DirectionAngle(0, 0, c.X2, c.Y2), c.Expected, 1e-12) << c.X2 << "," << c.Y2;
}

// Bit 0x80 of the shape is ignored, so a flagged shape needs the same minimum number of nodes. For
// example, shape 3 needs 4 and shape 5 needs 3.
TEST(GeoConversion, MinNodeCountUsesTheLowSevenBits) {
    const int expected[] = {0, 1, 2, 4, 2, 3, 2, 0};
    for (int shape = 0; shape < 8; ++shape) {
        EXPECT_EQ(MinNodeCount(static_cast<std::uint8_t>(shape)), expected[shape]) << shape;
        EXPECT_EQ(MinNodeCount(static_cast<std::uint8_t>(shape | 0x80)), expected[shape]) << shape;
    }
}

TEST(LineIntersector, SegmentCrossings) {
    const struct {
        const char* Name;
        TGeoLPoint A, B, P, Q;
        // Ends shared by the segments and collinear overlaps are not crossings. A crossing on an
        // end of AB sets AtEndPoint instead of Intersects. The last two cases differ only in
        // Exact, which decides whether the crossing is rounded before it is compared with the
        // ends; either way the reported point is (100, 0).
        bool Exact;
        bool Intersects, AtEndPoint;
        std::int32_t X, Y;
    } cases[] = {
        {"cross", {0, 0}, {100, 100}, {0, 100}, {100, 0}, true, true, false, 50, 50},
        {"shared end", {0, 0}, {100, 100}, {100, 100}, {200, 0}, true, false, false, 0, 0},
        {"collinear overlap", {0, 0}, {100, 0}, {50, 0}, {150, 0}, true, false, false, 0, 0},
        {"parallel", {0, 0}, {100, 0}, {0, 10}, {100, 10}, true, false, false, 0, 0},
        {"touching inside", {0, 0}, {100, 0}, {50, 0}, {50, 100}, true, true, false, 50, 0},
        {"touching an end", {0, 0}, {100, 0}, {100, -50}, {100, 50}, true, false, true, 100, 0},
        {"missing", {0, 0}, {100, 0}, {50, 10}, {50, 100}, true, false, false, 0, 0},
        // The crossing lies at x = 99.5: rounded it is the end point B, unrounded not.
        {"rounded onto an end", {0, 0}, {100, 0}, {99, -1}, {100, 1}, true, false, true, 100, 0},
        {"near an end, unrounded",
         {0, 0},
         {100, 0},
         {99, -1},
         {100, 1},
         false,
         true,
         false,
         100,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TLineIntersector intersector;
        intersector.SetSegment(c.A, c.B);
        intersector.Intersect(c.P, c.Q, c.Exact);
        EXPECT_EQ(intersector.Intersects(), c.Intersects);
        EXPECT_EQ(intersector.AtEndPoint(), c.AtEndPoint);
        // Crossing is compared only when a flag is set, because the misses have no expected point.
        if (c.Intersects || c.AtEndPoint) {
            EXPECT_EQ(intersector.Crossing().X, c.X);
            EXPECT_EQ(intersector.Crossing().Y, c.Y);
        }
    }
}

TEST(LineIntersector, HeightsAtTheCrossing) {
    TLineIntersector intersector;
    // Along the first segment M climbs from 0 to 100 and H from 100 to 300, so at the midpoint
    // they are 50 and 200. Length is the plain 2D length, √(100² + 100²).
    intersector.SetSegment({0, 0, 0, 100}, {100, 100, 100, 300});
    EXPECT_DOUBLE_EQ(intersector.Length(), std::sqrt(20000.0));
    // The second segment is also crossed at its midpoint, where H interpolates to (250 + 150) / 2
    // = 200.
    intersector.Intersect({0, 100, 50, 250}, {100, 0, 50, 150}, true);
    ASSERT_TRUE(intersector.Intersects());
    EXPECT_EQ(intersector.Crossing().M, 50);
    EXPECT_EQ(intersector.Crossing().H, 200);
    EXPECT_TRUE(intersector.HeightsMatch()) << "50 + 200 on both segments";
    intersector.Intersect({0, 100, 50, 250}, {100, 0, 50, 250}, true);
    EXPECT_FALSE(intersector.HeightsMatch()) << "50 + 250 against 50 + 200";
}

// Edge 1 (node 1 to node 2) and edge 3 (the closing edge from node 3 to node 0) cross at (500,
// 500). The untangled result equals reversing the nodes between those edges, which here swaps
// nodes 2 and 3.
TEST(GeoInfo, BowTieIsFoundAndUntangled) {
    TGeoPtr geo = MakeGeo(5, {{0, 0}, {1000, 0}, {0, 1000}, {1000, 1000}});
    int i = -1, j = -1;
    ASSERT_TRUE(geo->FindSelfIntersection(i, j));
    EXPECT_EQ(i, 1);
    EXPECT_EQ(j, 3);
    EXPECT_TRUE(geo->Untangle());
    EXPECT_EQ(NodesOf(*geo), (std::vector<TGeoLPoint>{{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}));
    EXPECT_FALSE(geo->FindSelfIntersection(i, j));
}

TEST(GeoInfo, SimpleRingsAndShortRingsDoNotIntersect) {
    int i, j;
    EXPECT_FALSE(
        MakeGeo(5, {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}})->FindSelfIntersection(i, j));
    // Edges that meet at a shared node do not count as crossings, so the square and the triangle
    // report none. An empty polygon counts as already untangled.
    EXPECT_FALSE(MakeGeo(5, {{0, 0}, {1000, 0}, {0, 1000}})->FindSelfIntersection(i, j));
    EXPECT_TRUE(MakeGeo(5, {})->Untangle());
}

TEST(GeoInfo, UntangleRepeatsUntilNoCrossingIsLeft) {
    // A five-pointed star needs several reversals.
    TGeoPtr geo = MakeGeo(5, {{0, 1000}, {588, -809}, {-951, 309}, {951, 309}, {-588, -809}});
    EXPECT_TRUE(geo->Untangle());
    int i, j;
    EXPECT_FALSE(geo->FindSelfIntersection(i, j));
    // The expected order walks the star's points around the circle (at 90°, 162°, 234°, 306° and
    // 18°), so it is a convex pentagon with no crossings.
    EXPECT_EQ(NodesOf(*geo), (std::vector<TGeoLPoint>{
                                 {0, 1000}, {-951, 309}, {-588, -809}, {588, -809}, {951, 309}}));
}

TEST(GeoInfo, UntangleGivesUpAtItsBound) {
    const std::vector<TGeoLPoint> star = {
        {0, 1000}, {588, -809}, {-951, 309}, {951, 309}, {-588, -809}};
    std::int64_t needed = 0;
    // Finds the smallest reversal limit for which UntangleWithin succeeds. ASSERT_LT stops the
    // search at 25, the Count² for five nodes.
    while (!MakeGeo(5, star)->UntangleWithin(needed))
        ASSERT_LT(++needed, 25) << "the star needs fewer reversals than its bound";
    // More than one reversal is needed, so needed - 1 is a real limit, and with it the run must
    // fail and leave a crossing behind.
    ASSERT_GT(needed, 1);
    TGeoPtr geo = MakeGeo(5, star);
    EXPECT_FALSE(geo->UntangleWithin(needed - 1));
    int i, j;
    EXPECT_TRUE(geo->FindSelfIntersection(i, j)) << "given up with a crossing left";
    EXPECT_TRUE(MakeGeo(5, star)->Untangle()) << "within Count^2";
}

// Coordinates are in hundredths, so 15000 is 150 m. MaxLength 0 keeps the 100 m limit, under which
// the 150 m segments protect node 1; 200 lifts the limit and node 1 is dropped. A height step of 5
// hundredths keeps its node, while a step of 2 does not. In the two close-to-the-line cases only
// MinDistance differs: with 1 node 1 is dropped, with 0.5 node 1 stays and node 2 goes. Shape 3
// and MaxAngle 0 leave the nodes as they are.
TEST(GeoInfo, ThinningDropsAndKeepsByEachRule) {
    const double deg = std::numbers::pi / 180;
    const struct {
        const char* Name;
        std::uint8_t Shape;
        std::vector<TGeoLPoint> Nodes;
        double MaxAngle, MinDistance, MaxLength;
        std::vector<TGeoLPoint> Expected;
    } cases[] = {
        {"collinear: every other node per pass",
         4,
         {{0, 0}, {1000, 0}, {2000, 0}, {3000, 0}, {4000, 0}},
         5 * deg,
         1,
         0,
         {{0, 0}, {2000, 0}, {4000, 0}}},
        {"short segment dropped despite a sharp turn",
         4,
         {{0, 0}, {50, 0}, {50, 1000}, {50, 2000}},
         5 * deg,
         1,
         0,
         {{0, 0}, {50, 1000}, {50, 2000}}},
        {"sharp turn kept, the straight run after it thinned",
         4,
         {{0, 0}, {1000, 0}, {1000, 1000}, {1000, 2000}},
         5 * deg,
         1,
         0,
         {{0, 0}, {1000, 0}, {1000, 2000}}},
        {"segment over 100 m kept",
         4,
         {{0, 0}, {15000, 10}, {30000, 0}, {45000, 0}},
         5 * deg,
         1,
         0,
         {{0, 0}, {15000, 10}, {30000, 0}, {45000, 0}}},
        {"MaxLength raises the long-segment limit",
         4,
         {{0, 0}, {15000, 10}, {30000, 0}, {45000, 0}},
         5 * deg,
         1,
         200,
         {{0, 0}, {30000, 0}, {45000, 0}}},
        {"height step kept",
         4,
         {{0, 0, 0, 0}, {1000, 0, 0, 5}, {2000, 0, 0, 0}, {3000, 0, 0, 0}},
         5 * deg,
         1,
         0,
         {{0, 0, 0, 0}, {1000, 0, 0, 5}, {2000, 0, 0, 0}, {3000, 0, 0, 0}}},
        {"height within tolerance dropped",
         4,
         {{0, 0, 0, 0}, {1000, 0, 0, 2}, {2000, 0, 0, 0}, {3000, 0, 0, 0}},
         5 * deg,
         1,
         0,
         {{0, 0, 0, 0}, {2000, 0, 0, 0}, {3000, 0, 0, 0}}},
        // Node 2 lies within 0.025 of the line from the raised node 1 to node 3.
        {"ground-level step kept",
         4,
         {{0, 0, 0, 0}, {1000, 0, 3, 0}, {2000, 0, 0, 0}, {3000, 0, 0, 0}},
         5 * deg,
         1,
         0,
         {{0, 0, 0, 0}, {1000, 0, 3, 0}, {3000, 0, 0, 0}}},
        {"close to the line P0-P2 dropped",
         4,
         {{0, 0}, {200, 40}, {2000, 0}, {3000, 0}},
         5 * deg,
         1,
         0,
         {{0, 0}, {2000, 0}, {3000, 0}}},
        {"far from the line P0-P2 kept",
         4,
         {{0, 0}, {200, 40}, {2000, 0}, {3000, 0}},
         5 * deg,
         0.5,
         0,
         {{0, 0}, {200, 40}, {3000, 0}}},
        {"polygon thinned too",
         5,
         {{0, 0}, {1000, 0}, {2000, 0}, {2000, 1000}, {0, 1000}},
         5 * deg,
         1,
         0,
         {{0, 0}, {2000, 0}, {2000, 1000}, {0, 1000}}},
        {"MaxAngle 0 does nothing",
         4,
         {{0, 0}, {1000, 0}, {2000, 0}, {3000, 0}},
         0,
         1,
         0,
         {{0, 0}, {1000, 0}, {2000, 0}, {3000, 0}}},
        {"other shapes untouched",
         3,
         {{0, 0}, {1000, 0}, {2000, 0}, {3000, 0}, {0, 1000}},
         5 * deg,
         1,
         0,
         {{0, 0}, {1000, 0}, {2000, 0}, {3000, 0}, {0, 1000}}},
        {"never below the shape's minimum",
         4,
         {{0, 0}, {1000, 0}, {2000, 0}},
         5 * deg,
         1,
         0,
         {{0, 0}, {1000, 0}, {2000, 0}}},
    };
    // Each case thins a fresh geometry, so no result carries over into the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TGeoPtr geo = MakeGeo(c.Shape, c.Nodes);
        geo->Thin(c.MaxAngle, c.MinDistance, c.MaxLength);
        EXPECT_EQ(NodesOf(*geo), c.Expected);
    }
}

// Three equal nodes stay in a polygon, which reports false because shape 5 needs three nodes. A
// polyline drops to its minimum of two. Only neighbouring equal nodes are merged: nodes that
// differ in M both stay, and the last {1,1} survives because its neighbour is {2,2}.
TEST(GeoInfo, RemoveDuplicatePointsKeepsTheShapesMinimum) {
    TGeoPtr polygon = MakeGeo(5, {{1, 1}, {1, 1}, {1, 1}});
    EXPECT_FALSE(polygon->RemoveDuplicatePoints());
    EXPECT_EQ(polygon->Count(), 3);

    TGeoPtr polyline = MakeGeo(4, {{1, 1}, {1, 1}, {1, 1}});
    EXPECT_TRUE(polyline->RemoveDuplicatePoints());
    EXPECT_EQ(polyline->Count(), 2);

    TGeoPtr mixed = MakeGeo(4, {{1, 1}, {1, 1, 5}, {1, 1, 5}, {2, 2}, {2, 2}, {1, 1}});
    EXPECT_TRUE(mixed->RemoveDuplicatePoints());
    EXPECT_EQ(NodesOf(*mixed), (std::vector<TGeoLPoint>{{1, 1}, {1, 1, 5}, {2, 2}, {1, 1}}));
}

// SetHeightDefinition returns the new value and rewrites M only when the value changes. Switching
// to 1 sets both nodes to kNoGroundLevel. Switching back to 3 turns kNoGroundLevel into 0 and
// keeps levels that are set. An empty geometry just stores the value.
TEST(GeoInfo, SetHeightDefinitionRewritesGroundLevelsOnChangeOnly) {
    TGeoPtr geo = MakeGeo(4, {{0, 0, 500, 0}, {0, 0, kNoGroundLevel, 0}});
    geo->HeightDefinition = 3;
    EXPECT_EQ(geo->SetHeightDefinition(3), 3);
    EXPECT_EQ(geo->GetLPoint(0).M, 500) << "same value: nodes unchanged";

    EXPECT_EQ(geo->SetHeightDefinition(1), 1);
    EXPECT_EQ(geo->GetLPoint(0).M, kNoGroundLevel);
    EXPECT_EQ(geo->GetLPoint(1).M, kNoGroundLevel);

    geo->SetLPoint(0, {0, 0, 700, 0});
    EXPECT_EQ(geo->SetHeightDefinition(3), 3);
    EXPECT_EQ(geo->GetLPoint(0).M, 700) << "own levels are kept";
    EXPECT_EQ(geo->GetLPoint(1).M, 0) << "no level becomes 0";

    TGeoPtr empty = MakeGeo(4, {});
    EXPECT_EQ(empty->SetHeightDefinition(2), 2);
    EXPECT_EQ(empty->HeightDefinition, 2);
}

// SetLPoint past the end grows the list with zeroed nodes up to the index, here nodes 2 to 4.
// InsertPoint at Count appends and converts metres to hundredths (0.5 to 50). Reading or deleting
// outside 0..Count-1 throws, and so does inserting past Count.
TEST(GeoInfo, NodeEditing) {
    TGeoPtr geo = MakeGeo(4, {{1, 1}, {2, 2}});
    geo->SetLPoint(5, {6, 6});
    EXPECT_EQ(NodesOf(*geo), (std::vector<TGeoLPoint>{{1, 1}, {2, 2}, {}, {}, {}, {6, 6}}));
    geo->DeletePoint(2);
    geo->InsertLPoint(0, {9, 9});
    geo->InsertPoint(geo->Count(), {0.5, 0.25, 0, 0});
    EXPECT_EQ(NodesOf(*geo),
              (std::vector<TGeoLPoint>{{9, 9}, {1, 1}, {2, 2}, {}, {}, {6, 6}, {50, 25}}));
    EXPECT_THROW(geo->GetLPoint(-1), plat::Exception);
    EXPECT_THROW(geo->DeletePoint(geo->Count()), plat::Exception);
    EXPECT_THROW(geo->InsertLPoint(geo->Count() + 1, {}), plat::Exception);

    // Nodes added in one pass come after the others, zero until filled.
    TGeoPtr filled = MakeGeo(4, {{1, 1}});
    // AddNodes appends zeroed nodes and returns a span over just those nodes. Writing through the
    // span changes the geometry directly.
    const std::span<TGeoLPoint> added = filled->AddNodes(3);
    ASSERT_EQ(added.size(), 3u);
    added[1] = {7, 8, 9, 10};
    EXPECT_EQ(std::vector<TGeoLPoint>(filled->Nodes().begin(), filled->Nodes().end()),
              (std::vector<TGeoLPoint>{{1, 1}, {}, {7, 8, 9, 10}, {}}));
}

TEST(GeoInfo, AssignCopiesOrEmpties) {
    TGeoPtr source = MakeGeo(5, {{1, 2, 3, 4}});
    source->HeightDefinition = 3;
    TGeoPtr target = MakeGeo(4, {{7, 7}});
    target->HeightDefinition = 1;
    // Assign copies the shape, the height definition and the nodes. Assigning nullptr clears the
    // shape and the nodes but keeps HeightDefinition.
    target->Assign(source.get());
    EXPECT_EQ(target->ShapeType, 5);
    EXPECT_EQ(target->HeightDefinition, 3);
    EXPECT_EQ(NodesOf(*target), NodesOf(*source));

    target->Assign(target.get());
    EXPECT_EQ(target->Count(), 1) << "assigning itself keeps the nodes";

    target->Assign(nullptr);
    EXPECT_EQ(target->ShapeType, 0);
    EXPECT_EQ(target->Count(), 0);
    EXPECT_EQ(target->HeightDefinition, 3);
}

TEST(GeoInfo, DefaultShapes) {
    TGeoPtr geo(new TGeoInfo);
    // The second argument matches the number of nodes produced, and for shape 5 with four nodes
    // the last two coincide.
    geo->MakeDefaultShape(5, 4);
    EXPECT_EQ(geo->ShapeType, 5);
    EXPECT_EQ(NodesOf(*geo), (std::vector<TGeoLPoint>{{0, 0}, {0, 1000}, {10, 1000}, {10, 1000}}));
    geo->MakeDefaultShape(1, 1);
    EXPECT_EQ(NodesOf(*geo), (std::vector<TGeoLPoint>{{0, 0}}));
}

TEST(GeoInfo, ExtentSegmentsAndGroundLevels) {
    TGeoPtr geo = MakeGeo(5, {{0, 0}, {300, 0}, {300, 400}});
    // Extents and lengths are in metres, so 300 hundredths gives MaxX 3. SegmentLength(i) measures
    // from node i to node i+1. For a polygon, index Count-1 is the closing edge back to node 0,
    // here the 3-4-5 triangle's 5. Indices outside the range give 0, and an empty geometry has a
    // zero extent.
    const TGeoExtent extent = geo->GetExtent();
    EXPECT_DOUBLE_EQ(extent.MaxX, 3);
    EXPECT_DOUBLE_EQ(extent.MaxY, 4);
    EXPECT_DOUBLE_EQ(geo->SegmentLength(0), 3);
    EXPECT_DOUBLE_EQ(geo->SegmentLength(2), 5) << "the closing edge of a polygon";
    EXPECT_EQ(geo->SegmentLength(3), 0);
    EXPECT_EQ(geo->SegmentLength(-1), 0);
    geo->ShapeType = 4;
    EXPECT_EQ(geo->SegmentLength(2), 0) << "a polyline has no closing edge";
    EXPECT_EQ(MakeGeo(4, {})->GetExtent().MaxX, 0);

    // SetGroundLevels writes one level in metres into every M: -20000.0 becomes kNoGroundLevel,
    // and 1.235 is stored as 124 hundredths.
    geo->SetGroundLevels(-20000.0);
    EXPECT_EQ(geo->GetLPoint(1).M, kNoGroundLevel);
    geo->SetGroundLevels(1.235);
    EXPECT_EQ(geo->GetLPoint(1).M, 124);
}

TEST(GeoInfo, AddGeoInfoModes) {
    const std::vector<TGeoLPoint> base = {{1, 0}, {2, 0}}, other = {{8, 0}, {9, 0}};
    const std::vector<std::vector<TGeoLPoint>> expected = {
        {{1, 0}, {2, 0}, {8, 0}, {9, 0}},
        {{1, 0}, {2, 0}, {9, 0}, {8, 0}},
        {{8, 0}, {9, 0}, {1, 0}, {2, 0}},
        {{9, 0}, {8, 0}, {1, 0}, {2, 0}},
        {{1, 0}, {2, 0}},
    };
    // Modes 0 and 1 append the other nodes, in order and reversed. Modes 2 and 3 put them in
    // front, in order and reversed. Mode 4 adds nothing.
    for (int mode = 0; mode <= 4; ++mode) {
        TGeoPtr geo = MakeGeo(4, base);
        geo->AddGeoInfo(*MakeGeo(4, other), mode);
        EXPECT_EQ(NodesOf(*geo), expected[mode]) << mode;
    }
    TGeoPtr self = MakeGeo(4, base);
    // Adding itself reversed gives the original two nodes followed by their reverse, not a list
    // that keeps growing while it is read.
    self->AddGeoInfo(*self, 1);
    EXPECT_EQ(NodesOf(*self), (std::vector<TGeoLPoint>{{1, 0}, {2, 0}, {2, 0}, {1, 0}}));
}

// Returns the exact bytes written by SaveToStream, so tests can compare layouts byte for byte.
std::string Saved(const TGeoInfo& geo) {
    plat::TMemoryStream stream;
    geo.SaveToStream(stream);
    return std::string(stream.Memory(), static_cast<std::size_t>(stream.GetSize()));
}

TEST(GeoInfoStream, EmptyGeometryIsSixteenBytes) {
    TGeoPtr geo = MakeGeo(2, {});
    // HeightDefinition is set to show that it does not change the bytes that are saved.
    geo->HeightDefinition = 3;
    EXPECT_EQ(Saved(*geo), std::string("\x0AGEOINFO-01\x02\0\0\0\0", 16));
}

TEST(GeoInfoStream, RecordBytesAndRoundTrip) {
    // Each node takes 16 bytes after a 16-byte header. The values cover a negative Y,
    // kNoGroundLevel, the largest int32 X and a negative H.
    TGeoPtr geo = MakeGeo(4, {{1, -1, kNoGroundLevel, 0x01020304}, {2147483647, 0, 0, -2}});
    const std::string bytes = Saved(*geo);
    const std::string expected =
        std::string("\x0AGEOINFO-01\x04\x02\0\0\0", 16) +
        std::string("\x01\0\0\0\xFF\xFF\xFF\xFF\x80\x7B\xE1\xFF"
                    "\x04\x03\x02\x01",
                    16) +
        std::string("\xFF\xFF\xFF\x7F\0\0\0\0\0\0\0\0\xFE\xFF\xFF\xFF", 16);
    EXPECT_EQ(bytes, expected);

    // The target starts with another shape and a node of its own, to show that loading replaces
    // both.
    TGeoPtr loaded = MakeGeo(0, {{5, 5}});
    loaded->HeightDefinition = 2;
    plat::TMemoryStream stream(bytes);
    loaded->LoadFromStream(stream);
    EXPECT_EQ(loaded->ShapeType, 4);
    EXPECT_EQ(loaded->HeightDefinition, 2) << "the record does not carry it";
    EXPECT_EQ(NodesOf(*loaded), NodesOf(*geo));
}

// Returns the plat::Exception message, or an empty string when loading succeeds, so one EXPECT_EQ
// checks both outcomes.
std::string LoadError(const std::string& bytes, TGeoInfo& geo) {
    plat::TMemoryStream stream(bytes);
    try {
        geo.LoadFromStream(stream);
    } catch (const plat::Exception& e) {
        return e.Message();
    }
    return "";
}

TEST(GeoInfoStream, DamagedRecordsFailCleanly) {
    const std::string good = Saved(*MakeGeo(5, {{1, 2, 3, 4}, {5, 6, 7, 8}}));
    // Every strict prefix of a good record, down to the empty one, must fail with the
    // end-of-stream error.
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        TGeoPtr geo(new TGeoInfo);
        EXPECT_EQ(LoadError(good.substr(0, cut), *geo), "Past end of stream") << cut;
    }

    TGeoPtr geo(new TGeoInfo);
    std::string badLength = good;
    // A changed leading byte and a changed header character are both rejected as a wrong type.
    badLength[0] = 9;
    EXPECT_EQ(LoadError(badLength, *geo), "Invalid type loading");
    std::string badText = good;
    badText[10] = '2';
    EXPECT_EQ(LoadError(badText, *geo), "Invalid type loading");

    // A count far beyond the bytes left: the nodes present are read, then it fails.
    std::string hugeCount = good;
    // The four bytes at offset 12 hold the node count, here replaced by the largest int32.
    hugeCount.replace(12, 4, std::string("\xFF\xFF\xFF\x7F", 4));
    EXPECT_EQ(LoadError(hugeCount, *geo), "Past end of stream");
    // The two nodes read before the failure stay in the geometry, so a failed load can leave it
    // partly filled.
    EXPECT_EQ(geo->Count(), 2);
}

TEST(GeoInfo, MemorySize) {
    // Expects the object's own size plus 16 bytes per node and a fixed 8.
    EXPECT_EQ(MakeGeo(4, {{}, {}, {}})->MemorySize(),
              static_cast<std::int64_t>(sizeof(TGeoInfo)) + 3 * 16 + 8);
}

} // namespace
