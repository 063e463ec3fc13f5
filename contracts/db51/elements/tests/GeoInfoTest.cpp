/*
 * Tests the geometry code: rounding and unit conversion between metres and hundredths, distances,
 * angles, and minimum node counts per shape. It also covers segment crossings with their height
 * checks, and TGeoInfo's editing, untangling, thinning, copying and stream records. Geometries are
 * built from node lists in hundredths with a shape type, and TGeoPtr frees them through Release.
 * Node fields are X, Y, a ground level M and a height H; kNoGroundLevel marks a node without a
 * ground level.
 */
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <morvane/GeoInfo.h>
#include <morvane/LineIntersector.h>
#include <numbers>
#include <plat/Exceptions.h>
#include <plat/Stream.h>
#include <string>
#include <vector>

using namespace morvane;

namespace {

struct TGeoDeleter {
    void operator()(TGeoInfo* Geo) const { Geo->Release(); }
};
using TGeoPtr = std::unique_ptr<TGeoInfo, TGeoDeleter>;

TGeoPtr MakeGeo(std::uint8_t Shape, const std::vector<TGeoLPoint>& Nodes) {
    TGeoPtr Geo(new TGeoInfo);
    Geo->ShapeType = Shape;
    for (const TGeoLPoint& Node : Nodes)
        Geo->AddLPoint(Node);
    return Geo;
}

std::vector<TGeoLPoint> NodesOf(const TGeoInfo& Geo) {
    std::vector<TGeoLPoint> Nodes;
    for (int I = 0; I < Geo.Count(); ++I)
        Nodes.push_back(Geo.GetLPoint(I));
    return Nodes;
}

// Halves go to the even neighbour. Results are clamped to ±2147483647, so -2147483648.0 becomes
// -2147483647, and NaN gives 0.
TEST(GeoConversion, RoundToLongIntRoundsHalvesToEvenAndClamps) {
    const struct {
        double Value;
        std::int32_t Expected;
    } Cases[] = {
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
    for (const auto& C : Cases)
        EXPECT_EQ(RoundToLongInt(C.Value), C.Expected) << C.Value;
}

// Metres are multiplied by 100 and rounded with halves to even: 12.5 gives 12, 37.5 gives 38 and
// 12345.6 gives 12346. A level of -20000 m maps to kNoGroundLevel.
TEST(GeoConversion, PointsConvertBetweenMetresAndHundredths) {
    const TGeoLPoint L = PointToLPoint({0.125, 0.375, -20000.0, 123.456});
    EXPECT_EQ(L, (TGeoLPoint{12, 38, kNoGroundLevel, 12346}));
    const TGeoPoint P = LPointToPoint({12345, -5, 0, 1});
    EXPECT_DOUBLE_EQ(P.X, 123.45);
    EXPECT_DOUBLE_EQ(P.Y, -0.05);
    EXPECT_DOUBLE_EQ(P.H, 0.01);
}

TEST(GeoConversion, DistancesAndDirections) {
    // Distances whose square is under 1e-6 count as 0: 0.0005² + 0.0005² = 5e-7.
    EXPECT_DOUBLE_EQ(PointDistance(0, 0, 3, 4), 5);
    EXPECT_EQ(PointDistance(0, 0, 0.0005, 0.0005), 0) << "squared distance below 1e-6";
    const double Pi = std::numbers::pi;
    // Angles run counter-clockwise from the positive x axis within [0, 2π), and a zero-length
    // direction gives 3π/2.
    const struct {
        double X2, Y2, Expected;
    } Cases[] = {{1, 0, 0},   {0, 1, Pi / 2},      {0, -1, 3 * Pi / 2}, {0, 0, 3 * Pi / 2},
                 {-1, 0, Pi}, {1, -1, 7 * Pi / 4}, {-1, 1, 3 * Pi / 4}};
    for (const auto& C : Cases)
        EXPECT_NEAR(DirectionAngle(0, 0, C.X2, C.Y2), C.Expected, 1e-12) << C.X2 << "," << C.Y2;
}

TEST(GeoConversion, MinNodeCountUsesTheLowSevenBits) {
    // These are the minimum node counts for shapes 0 to 7. Bit 0x80 is ignored, so shape 0x85
    // needs as many nodes as shape 5.
    const int Expected[] = {0, 1, 2, 4, 2, 3, 2, 0};
    for (int Shape = 0; Shape < 8; ++Shape) {
        EXPECT_EQ(MinNodeCount(static_cast<std::uint8_t>(Shape)), Expected[Shape]) << Shape;
        EXPECT_EQ(MinNodeCount(static_cast<std::uint8_t>(Shape | 0x80)), Expected[Shape]) << Shape;
    }
}

TEST(LineIntersector, SegmentCrossings) {
    // An end of P-Q touching the inside of A-B counts as a crossing, and a shared end point counts
    // as neither. P-Q's middle touching A-B's end B sets only AtEndPoint. Collinear overlaps and
    // parallels give nothing.
    const struct {
        const char* Name;
        TGeoLPoint A, B, P, Q;
        bool Exact;
        bool Intersects, AtEndPoint;
        std::int32_t X, Y;
    } Cases[] = {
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
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TLineIntersector Intersector;
        Intersector.SetSegment(C.A, C.B);
        Intersector.Intersect(C.P, C.Q, C.Exact);
        EXPECT_EQ(Intersector.Intersects(), C.Intersects);
        EXPECT_EQ(Intersector.AtEndPoint(), C.AtEndPoint);
        if (C.Intersects || C.AtEndPoint) {
            // The crossing is reported in whole hundredths even for an unrounded test, so the last
            // case reports 100 for 99.5.
            EXPECT_EQ(Intersector.Crossing().X, C.X);
            EXPECT_EQ(Intersector.Crossing().Y, C.Y);
        }
    }
}

TEST(LineIntersector, HeightsAtTheCrossing) {
    TLineIntersector Intersector;
    Intersector.SetSegment({0, 0, 0, 100}, {100, 100, 100, 300});
    // Length is in stored units: the hypotenuse of 100 and 100, √20000.
    EXPECT_DOUBLE_EQ(Intersector.Length(), std::sqrt(20000.0));
    // Both segments cross at their midpoints, so M and H are halfway: (0 + 100) / 2 = 50 and (100
    // + 300) / 2 = 200.
    Intersector.Intersect({0, 100, 50, 250}, {100, 0, 50, 150}, true);
    ASSERT_TRUE(Intersector.Intersects());
    EXPECT_EQ(Intersector.Crossing().M, 50);
    EXPECT_EQ(Intersector.Crossing().H, 200);
    EXPECT_TRUE(Intersector.HeightsMatch()) << "50 + 200 on both segments";
    Intersector.Intersect({0, 100, 50, 250}, {100, 0, 50, 250}, true);
    EXPECT_FALSE(Intersector.HeightsMatch()) << "50 + 250 against 50 + 200";
}

TEST(GeoInfo, BowTieIsFoundAndUntangled) {
    TGeoPtr Geo = MakeGeo(5, {{0, 0}, {1000, 0}, {0, 1000}, {1000, 1000}});
    int I = -1, J = -1;
    // Edge 1, (1000,0)-(0,1000), crosses edge 3, the closing edge (1000,1000)-(0,0), so I = 1 and
    // J = 3.
    ASSERT_TRUE(Geo->FindSelfIntersection(I, J));
    EXPECT_EQ(I, 1);
    EXPECT_EQ(J, 3);
    // The nodes between the crossing edges are reversed, here swapping nodes 2 and 3 into a
    // square.
    EXPECT_TRUE(Geo->Untangle());
    EXPECT_EQ(NodesOf(*Geo), (std::vector<TGeoLPoint>{{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}));
    EXPECT_FALSE(Geo->FindSelfIntersection(I, J));
}

TEST(GeoInfo, SimpleRingsAndShortRingsDoNotIntersect) {
    int I, J;
    EXPECT_FALSE(
        MakeGeo(5, {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}})->FindSelfIntersection(I, J));
    EXPECT_FALSE(MakeGeo(5, {{0, 0}, {1000, 0}, {0, 1000}})->FindSelfIntersection(I, J));
    // An empty polygon has nothing to untangle and reports success.
    EXPECT_TRUE(MakeGeo(5, {})->Untangle());
}

TEST(GeoInfo, UntangleRepeatsUntilNoCrossingIsLeft) {
    // A five-pointed star needs several reversals.
    TGeoPtr Geo = MakeGeo(5, {{0, 1000}, {588, -809}, {-951, 309}, {951, 309}, {-588, -809}});
    EXPECT_TRUE(Geo->Untangle());
    int I, J;
    EXPECT_FALSE(Geo->FindSelfIntersection(I, J));
    // The untangled ring visits the five points in counter-clockwise order around the centre.
    EXPECT_EQ(NodesOf(*Geo), (std::vector<TGeoLPoint>{
                                 {0, 1000}, {-951, 309}, {-588, -809}, {588, -809}, {951, 309}}));
}

TEST(GeoInfo, ThinningDropsAndKeepsByEachRule) {
    const double Deg = std::numbers::pi / 180;
    // Coordinates are in hundredths, while MinDistance and MaxLength are in metres. So 50 is 0.5
    // m, under the 1 m MinDistance, and 15000 is 150 m, above the 100 m limit that a MaxLength of
    // 200 raises. A MaxAngle of 0 turns thinning off, and shape 3 is left as it is.
    const struct {
        const char* Name;
        std::uint8_t Shape;
        std::vector<TGeoLPoint> Nodes;
        double MaxAngle, MinDistance, MaxLength;
        std::vector<TGeoLPoint> Expected;
    } Cases[] = {
        {"collinear: every other node per pass",
         4,
         {{0, 0}, {1000, 0}, {2000, 0}, {3000, 0}, {4000, 0}},
         5 * Deg,
         1,
         0,
         {{0, 0}, {2000, 0}, {4000, 0}}},
        {"short segment dropped despite a sharp turn",
         4,
         {{0, 0}, {50, 0}, {50, 1000}, {50, 2000}},
         5 * Deg,
         1,
         0,
         {{0, 0}, {50, 1000}, {50, 2000}}},
        {"sharp turn kept, the straight run after it thinned",
         4,
         {{0, 0}, {1000, 0}, {1000, 1000}, {1000, 2000}},
         5 * Deg,
         1,
         0,
         {{0, 0}, {1000, 0}, {1000, 2000}}},
        {"segment over 100 m kept",
         4,
         {{0, 0}, {15000, 10}, {30000, 0}, {45000, 0}},
         5 * Deg,
         1,
         0,
         {{0, 0}, {15000, 10}, {30000, 0}, {45000, 0}}},
        {"MaxLength raises the long-segment limit",
         4,
         {{0, 0}, {15000, 10}, {30000, 0}, {45000, 0}},
         5 * Deg,
         1,
         200,
         {{0, 0}, {30000, 0}, {45000, 0}}},
        {"height step kept",
         4,
         {{0, 0, 0, 0}, {1000, 0, 0, 5}, {2000, 0, 0, 0}, {3000, 0, 0, 0}},
         5 * Deg,
         1,
         0,
         {{0, 0, 0, 0}, {1000, 0, 0, 5}, {2000, 0, 0, 0}, {3000, 0, 0, 0}}},
        {"height within tolerance dropped",
         4,
         {{0, 0, 0, 0}, {1000, 0, 0, 2}, {2000, 0, 0, 0}, {3000, 0, 0, 0}},
         5 * Deg,
         1,
         0,
         {{0, 0, 0, 0}, {2000, 0, 0, 0}, {3000, 0, 0, 0}}},
        // Node 2 lies within 0.025 of the line from the raised node 1 to node 3.
        {"ground-level step kept",
         4,
         {{0, 0, 0, 0}, {1000, 0, 3, 0}, {2000, 0, 0, 0}, {3000, 0, 0, 0}},
         5 * Deg,
         1,
         0,
         {{0, 0, 0, 0}, {1000, 0, 3, 0}, {3000, 0, 0, 0}}},
        {"close to the line P0-P2 dropped",
         4,
         {{0, 0}, {200, 40}, {2000, 0}, {3000, 0}},
         5 * Deg,
         1,
         0,
         {{0, 0}, {2000, 0}, {3000, 0}}},
        {"far from the line P0-P2 kept",
         4,
         {{0, 0}, {200, 40}, {2000, 0}, {3000, 0}},
         5 * Deg,
         0.5,
         0,
         {{0, 0}, {200, 40}, {3000, 0}}},
        {"polygon thinned too",
         5,
         {{0, 0}, {1000, 0}, {2000, 0}, {2000, 1000}, {0, 1000}},
         5 * Deg,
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
         5 * Deg,
         1,
         0,
         {{0, 0}, {1000, 0}, {2000, 0}, {3000, 0}, {0, 1000}}},
        {"never below the shape's minimum",
         4,
         {{0, 0}, {1000, 0}, {2000, 0}},
         5 * Deg,
         1,
         0,
         {{0, 0}, {1000, 0}, {2000, 0}}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TGeoPtr Geo = MakeGeo(C.Shape, C.Nodes);
        Geo->Thin(C.MaxAngle, C.MinDistance, C.MaxLength);
        EXPECT_EQ(NodesOf(*Geo), C.Expected);
    }
}

TEST(GeoInfo, RemoveDuplicatePointsKeepsTheShapesMinimum) {
    // Shape 5 needs three nodes, so three equal nodes all stay and false is returned; shape 4
    // needs two, so one node goes.
    TGeoPtr Polygon = MakeGeo(5, {{1, 1}, {1, 1}, {1, 1}});
    EXPECT_FALSE(Polygon->RemoveDuplicatePoints());
    EXPECT_EQ(Polygon->Count(), 3);

    TGeoPtr Polyline = MakeGeo(4, {{1, 1}, {1, 1}, {1, 1}});
    EXPECT_TRUE(Polyline->RemoveDuplicatePoints());
    EXPECT_EQ(Polyline->Count(), 2);

    // Only neighbours equal in every field are merged: {1,1} and {1,1,5} differ in M, and the last
    // {1,1} follows {2,2}.
    TGeoPtr Mixed = MakeGeo(4, {{1, 1}, {1, 1, 5}, {1, 1, 5}, {2, 2}, {2, 2}, {1, 1}});
    EXPECT_TRUE(Mixed->RemoveDuplicatePoints());
    EXPECT_EQ(NodesOf(*Mixed), (std::vector<TGeoLPoint>{{1, 1}, {1, 1, 5}, {2, 2}, {1, 1}}));
}

TEST(GeoInfo, SetHeightDefinitionRewritesGroundLevelsOnChangeOnly) {
    TGeoPtr Geo = MakeGeo(4, {{0, 0, 500, 0}, {0, 0, kNoGroundLevel, 0}});
    Geo->HeightDefinition = 3;
    // The method returns the new value and rewrites the levels only when the value changes.
    EXPECT_EQ(Geo->SetHeightDefinition(3), 3);
    EXPECT_EQ(Geo->GetLPoint(0).M, 500) << "same value: nodes unchanged";

    // Switching to 1 sets every level to kNoGroundLevel. Switching to 3 keeps set levels and turns
    // kNoGroundLevel into 0.
    EXPECT_EQ(Geo->SetHeightDefinition(1), 1);
    EXPECT_EQ(Geo->GetLPoint(0).M, kNoGroundLevel);
    EXPECT_EQ(Geo->GetLPoint(1).M, kNoGroundLevel);

    Geo->SetLPoint(0, {0, 0, 700, 0});
    EXPECT_EQ(Geo->SetHeightDefinition(3), 3);
    EXPECT_EQ(Geo->GetLPoint(0).M, 700) << "own levels are kept";
    EXPECT_EQ(Geo->GetLPoint(1).M, 0) << "no level becomes 0";

    TGeoPtr Empty = MakeGeo(4, {});
    // Without nodes only the field is stored.
    EXPECT_EQ(Empty->SetHeightDefinition(2), 2);
    EXPECT_EQ(Empty->HeightDefinition, 2);
}

TEST(GeoInfo, NodeEditing) {
    TGeoPtr Geo = MakeGeo(4, {{1, 1}, {2, 2}});
    // Setting past the end pads with zero nodes, so index 5 gives six nodes.
    Geo->SetLPoint(5, {6, 6});
    EXPECT_EQ(NodesOf(*Geo), (std::vector<TGeoLPoint>{{1, 1}, {2, 2}, {}, {}, {}, {6, 6}}));
    Geo->DeletePoint(2);
    Geo->InsertLPoint(0, {9, 9});
    // InsertPoint takes metres, so 0.5 and 0.25 become 50 and 25, and inserting at Count appends.
    Geo->InsertPoint(Geo->Count(), {0.5, 0.25, 0, 0});
    EXPECT_EQ(NodesOf(*Geo),
              (std::vector<TGeoLPoint>{{9, 9}, {1, 1}, {2, 2}, {}, {}, {6, 6}, {50, 25}}));
    // Reads and deletes need an index below Count, and inserts need one no higher than Count;
    // outside that range a plat::Exception is thrown.
    EXPECT_THROW(Geo->GetLPoint(-1), plat::Exception);
    EXPECT_THROW(Geo->DeletePoint(Geo->Count()), plat::Exception);
    EXPECT_THROW(Geo->InsertLPoint(Geo->Count() + 1, {}), plat::Exception);
}

TEST(GeoInfo, AssignCopiesOrEmpties) {
    TGeoPtr Source = MakeGeo(5, {{1, 2, 3, 4}});
    Source->HeightDefinition = 3;
    TGeoPtr Target = MakeGeo(4, {{7, 7}});
    Target->HeightDefinition = 1;
    Target->Assign(Source.get());
    EXPECT_EQ(Target->ShapeType, 5);
    EXPECT_EQ(Target->HeightDefinition, 3);
    EXPECT_EQ(NodesOf(*Target), NodesOf(*Source));

    Target->Assign(Target.get());
    EXPECT_EQ(Target->Count(), 1) << "assigning itself keeps the nodes";

    // Assigning null empties the shape and nodes but leaves HeightDefinition as it was.
    Target->Assign(nullptr);
    EXPECT_EQ(Target->ShapeType, 0);
    EXPECT_EQ(Target->Count(), 0);
    EXPECT_EQ(Target->HeightDefinition, 3);
}

TEST(GeoInfo, DefaultShapes) {
    TGeoPtr Geo(new TGeoInfo);
    // MakeDefaultShape sets the shape type and replaces all nodes with that shape's default nodes.
    Geo->MakeDefaultShape(5, 4);
    EXPECT_EQ(Geo->ShapeType, 5);
    EXPECT_EQ(NodesOf(*Geo), (std::vector<TGeoLPoint>{{0, 0}, {0, 1000}, {10, 1000}, {10, 1000}}));
    Geo->MakeDefaultShape(1, 1);
    EXPECT_EQ(NodesOf(*Geo), (std::vector<TGeoLPoint>{{0, 0}}));
}

TEST(GeoInfo, ExtentSegmentsAndGroundLevels) {
    // Extent and segment lengths are in metres: 300 and 400 hundredths give 3 and 4, and the
    // closing edge from (300,400) to (0,0) is 5.
    TGeoPtr Geo = MakeGeo(5, {{0, 0}, {300, 0}, {300, 400}});
    const TGeoExtent Extent = Geo->GetExtent();
    EXPECT_DOUBLE_EQ(Extent.MaxX, 3);
    EXPECT_DOUBLE_EQ(Extent.MaxY, 4);
    EXPECT_DOUBLE_EQ(Geo->SegmentLength(0), 3);
    EXPECT_DOUBLE_EQ(Geo->SegmentLength(2), 5) << "the closing edge of a polygon";
    // Segment indexes outside 0 to Count - 1 give length 0.
    EXPECT_EQ(Geo->SegmentLength(3), 0);
    EXPECT_EQ(Geo->SegmentLength(-1), 0);
    Geo->ShapeType = 4;
    EXPECT_EQ(Geo->SegmentLength(2), 0) << "a polyline has no closing edge";
    EXPECT_EQ(MakeGeo(4, {})->GetExtent().MaxX, 0);

    // Levels are given in metres: -20000 gives kNoGroundLevel and 1.235 gives 124.
    Geo->SetGroundLevels(-20000.0);
    EXPECT_EQ(Geo->GetLPoint(1).M, kNoGroundLevel);
    Geo->SetGroundLevels(1.235);
    EXPECT_EQ(Geo->GetLPoint(1).M, 124);
}

TEST(GeoInfo, AddGeoInfoModes) {
    const std::vector<TGeoLPoint> Base = {{1, 0}, {2, 0}}, Other = {{8, 0}, {9, 0}};
    const std::vector<std::vector<TGeoLPoint>> Expected = {
        {{1, 0}, {2, 0}, {8, 0}, {9, 0}},
        {{1, 0}, {2, 0}, {9, 0}, {8, 0}},
        {{8, 0}, {9, 0}, {1, 0}, {2, 0}},
        {{9, 0}, {8, 0}, {1, 0}, {2, 0}},
        {{1, 0}, {2, 0}},
    };
    // Modes 0 and 1 append the other nodes as they are or reversed. Modes 2 and 3 put them in
    // front in the same two ways, and mode 4 adds nothing.
    for (int Mode = 0; Mode <= 4; ++Mode) {
        TGeoPtr Geo = MakeGeo(4, Base);
        Geo->AddGeoInfo(*MakeGeo(4, Other), Mode);
        EXPECT_EQ(NodesOf(*Geo), Expected[Mode]) << Mode;
    }
    TGeoPtr Self = MakeGeo(4, Base);
    // Adding a geometry to itself reversed uses its nodes as they were before the call, giving 1,
    // 2, 2, 1.
    Self->AddGeoInfo(*Self, 1);
    EXPECT_EQ(NodesOf(*Self), (std::vector<TGeoLPoint>{{1, 0}, {2, 0}, {2, 0}, {1, 0}}));
}

// Writes a geometry to a memory stream and returns the bytes written.
std::string Saved(const TGeoInfo& Geo) {
    plat::TMemoryStream Stream;
    Geo.SaveToStream(Stream);
    return std::string(Stream.Memory(), static_cast<std::size_t>(Stream.GetSize()));
}

TEST(GeoInfoStream, EmptyGeometryIsSixteenBytes) {
    // A record starts with a 16-byte header: a length byte and a ten-character tag, then the shape
    // byte at offset 11 and a little-endian four-byte node count at offset 12. HeightDefinition is
    // not written.
    TGeoPtr Geo = MakeGeo(2, {});
    Geo->HeightDefinition = 3;
    EXPECT_EQ(Saved(*Geo), std::string("\x0AGEOINFO-01\x02\0\0\0\0", 16));
}

TEST(GeoInfoStream, RecordBytesAndRoundTrip) {
    // Each node follows as 16 bytes: X, Y, M and H as little-endian 32-bit integers, so -1 is FF
    // FF FF FF and 0x01020304 is 04 03 02 01.
    TGeoPtr Geo = MakeGeo(4, {{1, -1, kNoGroundLevel, 0x01020304}, {2147483647, 0, 0, -2}});
    const std::string Bytes = Saved(*Geo);
    const std::string Expected =
        std::string("\x0AGEOINFO-01\x04\x02\0\0\0", 16) +
        std::string("\x01\0\0\0\xFF\xFF\xFF\xFF\x80\x7B\xE1\xFF"
                    "\x04\x03\x02\x01",
                    16) +
        std::string("\xFF\xFF\xFF\x7F\0\0\0\0\0\0\0\0\xFE\xFF\xFF\xFF", 16);
    EXPECT_EQ(Bytes, Expected);

    TGeoPtr Loaded = MakeGeo(0, {{5, 5}});
    Loaded->HeightDefinition = 2;
    plat::TMemoryStream Stream(Bytes);
    // Loading replaces the shape and every node, so the earlier node {5,5} is gone.
    Loaded->LoadFromStream(Stream);
    EXPECT_EQ(Loaded->ShapeType, 4);
    EXPECT_EQ(Loaded->HeightDefinition, 2) << "the record does not carry it";
    EXPECT_EQ(NodesOf(*Loaded), NodesOf(*Geo));
}

// Returns the plat::Exception message from loading, or an empty string when loading succeeds.
std::string LoadError(const std::string& Bytes, TGeoInfo& Geo) {
    plat::TMemoryStream Stream(Bytes);
    try {
        Geo.LoadFromStream(Stream);
    } catch (const plat::Exception& E) {
        return E.Message();
    }
    return "";
}

TEST(GeoInfoStream, DamagedRecordsFailCleanly) {
    const std::string Good = Saved(*MakeGeo(5, {{1, 2, 3, 4}, {5, 6, 7, 8}}));
    // Every cut short of the full record, even at zero bytes, fails as reading past the end.
    for (std::size_t Cut = 0; Cut < Good.size(); ++Cut) {
        TGeoPtr Geo(new TGeoInfo);
        EXPECT_EQ(LoadError(Good.substr(0, Cut), *Geo), "Past end of stream") << Cut;
    }

    TGeoPtr Geo(new TGeoInfo);
    std::string BadLength = Good;
    // A wrong length byte or a wrong tag character is rejected as an invalid type; offset 10 is
    // the tag's last character.
    BadLength[0] = 9;
    EXPECT_EQ(LoadError(BadLength, *Geo), "Invalid type loading");
    std::string BadText = Good;
    BadText[10] = '2';
    EXPECT_EQ(LoadError(BadText, *Geo), "Invalid type loading");

    // A count far beyond the bytes left: the nodes present are read, then it fails.
    std::string HugeCount = Good;
    HugeCount.replace(12, 4, std::string("\xFF\xFF\xFF\x7F", 4));
    EXPECT_EQ(LoadError(HugeCount, *Geo), "Past end of stream");
    EXPECT_EQ(Geo->Count(), 2);
}

TEST(GeoInfo, MemorySize) {
    // The size is the object plus 16 bytes per node plus 8 more, so three nodes give sizeof + 56.
    EXPECT_EQ(MakeGeo(4, {{}, {}, {}})->MemorySize(),
              static_cast<std::int64_t>(sizeof(TGeoInfo)) + 3 * 16 + 8);
}

} // namespace
