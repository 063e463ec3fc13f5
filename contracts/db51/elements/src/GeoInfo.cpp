/*
 * Stores an element's geometry as nodes of X, Y, M and H in hundredths; the point accessors
 * convert them to and from metres, and M carries the ground level. TGeoInfo holds the nodes, a
 * shape type whose low seven bits give the base shape, and a height definition. It edits, thins,
 * removes duplicates, untangles self-crossings and reads and writes a fixed binary record.
 * Thinning decides through MayDrop and HeightsFollowTheLine, and untangling finds crossings with
 * TLineIntersector.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <morvane/GeoInfo.h>
#include <morvane/LineIntersector.h>
#include <numbers>
#include <plat/Exceptions.h>
#include <plat/Stream.h>
#include <qarn/L_Level.h>
#include <string>

namespace morvane {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
// The largest int32; RoundToLongInt clamps to plus or minus this value.
constexpr std::int32_t kMaxLongInt = 2147483647;

// The record signature: a length byte and the ten characters.
constexpr std::array<std::uint8_t, 11> kSignature = {10,  'G', 'E', 'O', 'I', 'N',
                                                     'F', 'O', '-', '0', '1'};
// Four little-endian int32 values per node: X, Y, M, H.
constexpr std::int64_t kNodeBytes = 16;

// Drops the top bit, so both variants of a shape share the same minimum node count and closedness.
std::uint8_t BaseShape(std::uint8_t ShapeType) {
    return ShapeType & 0x7F;
}

bool IsClosedShape(std::uint8_t ShapeType) {
    const std::uint8_t Shape = BaseShape(ShapeType);
    return Shape == 3 || Shape == 5 || Shape == 6;
}

// Writes little-endian whatever the host byte order, matching GetInt32.
void PutInt32(std::uint8_t* Bytes, std::int32_t Value) {
    const auto U = static_cast<std::uint32_t>(Value);
    for (int I = 0; I < 4; ++I)
        Bytes[I] = static_cast<std::uint8_t>(U >> (8 * I));
}

std::int32_t GetInt32(const std::uint8_t* Bytes) {
    std::uint32_t U = 0;
    for (int I = 0; I < 4; ++I)
        U |= static_cast<std::uint32_t>(Bytes[I]) << (8 * I);
    return static_cast<std::int32_t>(U);
}

[[noreturn]] void PastEndOfStream() {
    throw plat::Exception("Past end of stream");
}

// A short read throws instead of leaving the buffer partly filled.
void ReadExactly(plat::TStream& Stream, void* Buffer, std::int64_t Count) {
    if (Stream.Read(Buffer, Count) != Count)
        PastEndOfStream();
}

// The height test of thinning: P1's height and ground level must lie within
// 0.025 m of the straight interpolation between P0 and P2 at P1's distance.
bool HeightsFollowTheLine(const TGeoPoint& P0, const TGeoPoint& P1, const TGeoPoint& P2, double D01,
                          double D12) {
    // Example: H of 10 at P0 and 20 at P2, with D01 3 and D12 7, gives L 10, slope -1 and an
    // expected 13, so 13.02 passes and 13.03 fails. A near-zero L becomes 1 to avoid dividing by
    // zero.
    constexpr double kTolerance = 0.025;
    double L = D01 + D12;
    if (L < 0.001)
        L = 1;
    auto Follows = [&](double V0, double V1, double V2) {
        const double Slope = (V0 - V2) / L;
        return std::fabs(V1 - (V0 - D01 * Slope)) < kTolerance;
    };
    return Follows(P0.H, P1.H, P2.H) && Follows(P0.M, P1.M, P2.M);
}

// Whether thinning may drop P1 between P0 and P2.
bool MayDrop(const TGeoPoint& P0, const TGeoPoint& P1, const TGeoPoint& P2, double MaxAngle,
             double MinDistance, double MaxLength) {
    // The checks run in order. Heights must follow the line; a neighbour closer than MinDistance
    // allows the drop; a segment longer than the larger of 100 and MaxLength forbids it; a turn
    // smaller than MaxAngle allows it; otherwise P1 must lie close to line P0-P2.
    const double D01 = PointDistance(P0.X, P0.Y, P1.X, P1.Y);
    const double D12 = PointDistance(P1.X, P1.Y, P2.X, P2.Y);
    if (!HeightsFollowTheLine(P0, P1, P2, D01, D12))
        return false;
    if (D01 < MinDistance || D12 < MinDistance)
        return true;
    const double LongSegment = std::max(100.0, MaxLength);
    if (D01 > LongSegment || D12 > LongSegment)
        return false;
    const double Dir01 = DirectionAngle(P0.X, P0.Y, P1.X, P1.Y);
    // Folds the change of direction into 0 to pi, so a straight run gives 0 and a full reversal
    // gives pi.
    double Turn = qarn::FloatMod(std::fabs(Dir01 - DirectionAngle(P1.X, P1.Y, P2.X, P2.Y)), kTwoPi);
    if (Turn > std::numbers::pi)
        Turn = kTwoPi - Turn;
    if (Turn < MaxAngle)
        return true;
    const double Phi =
        qarn::FloatMod(std::fabs(Dir01 - DirectionAngle(P0.X, P0.Y, P2.X, P2.Y)), kTwoPi);
    // P1 lies closer than half MinDistance to the line P0-P2.
    return MinDistance * 0.5 > D01 * std::fabs(std::sin(Phi));
}

} // namespace

// Values beyond the int32 range clamp. nearbyint rounds under the current rounding mode, ties to
// even by default, so 2.5 gives 2 and 3.5 gives 4.
std::int32_t RoundToLongInt(double Value) {
    if (std::isnan(Value))
        return 0;
    if (Value < -static_cast<double>(kMaxLongInt))
        return -kMaxLongInt;
    if (Value > static_cast<double>(kMaxLongInt))
        return kMaxLongInt;
    return static_cast<std::int32_t>(std::nearbyint(Value));
}

TGeoPoint LPointToPoint(const TGeoLPoint& Node) {
    return {Node.X / 100.0, Node.Y / 100.0, Node.M / 100.0, Node.H / 100.0};
}

TGeoLPoint PointToLPoint(const TGeoPoint& Point) {
    return {RoundToLongInt(Point.X * 100), RoundToLongInt(Point.Y * 100),
            RoundToLongInt(Point.M * 100), RoundToLongInt(Point.H * 100)};
}

TIntPoint MakeIntPoint(std::int32_t X, std::int32_t Y) {
    return {X, Y};
}

// Squared distances below 1e-6, that is distances under 0.001, count as 0.
double PointDistance(double X1, double Y1, double X2, double Y2) {
    const double Squared = (X2 - X1) * (X2 - X1) + (Y2 - Y1) * (Y2 - Y1);
    return Squared < 1e-6 ? 0 : std::sqrt(Squared);
}

// Returns an angle in [0, 2pi). Equal X is handled apart: upward gives pi/2, while downward and
// coincident points give 3pi/2.
double DirectionAngle(double X1, double Y1, double X2, double Y2) {
    if (X1 == X2)
        return Y2 > Y1 ? std::numbers::pi / 2 : 3 * std::numbers::pi / 2;
    const double Angle = std::atan2(Y2 - Y1, X2 - X1);
    return Angle < 0 ? Angle + kTwoPi : Angle;
}

int MinNodeCount(std::uint8_t ShapeType) {
    switch (BaseShape(ShapeType)) {
    case 1:
        return 1;
    case 2:
    case 4:
    case 6:
        return 2;
    case 3:
        return 4;
    case 5:
        return 3;
    default:
        return 0;
    }
}

void TGeoInfo::CheckIndex(int Index, int Limit) const {
    if (Index < 0 || Index >= Limit)
        throw plat::Exception("List index out of bounds (" + std::to_string(Index) + ")");
}

void TGeoInfo::SetLPoint(int Index, const TGeoLPoint& Node) {
    // Only a negative index or INT_MAX is rejected. An index past the end grows the list with zero
    // nodes, so setting index 5 on two nodes adds zero nodes 2 to 4.
    CheckIndex(Index, kMaxLongInt);
    if (Index >= Count())
        FNodes.resize(static_cast<std::size_t>(Index) + 1, TGeoLPoint{});
    FNodes[Index] = Node;
}

void TGeoInfo::Release() {
    delete this;
}

// Null clears the nodes and zeroes the shape type but keeps the height definition.
void TGeoInfo::Assign(const TGeoInfo* Other) {
    if (Other == this)
        return;
    Clear();
    if (!Other) {
        ShapeType = 0;
        return;
    }
    ShapeType = Other->ShapeType;
    HeightDefinition = Other->HeightDefinition;
    for (const TGeoLPoint& Node : Other->FNodes)
        AddLPoint(Node);
}

void TGeoInfo::Clear() {
    FNodes.clear();
}

void TGeoInfo::AddLPoint(const TGeoLPoint& Node) {
    FNodes.push_back(Node);
}

void TGeoInfo::AddPoint(const TGeoPoint& Point) {
    AddLPoint(PointToLPoint(Point));
}

void TGeoInfo::InsertLPoint(int Index, const TGeoLPoint& Node) {
    // Index may equal Count, which appends.
    CheckIndex(Index, Count() + 1);
    FNodes.insert(FNodes.begin() + Index, Node);
}

void TGeoInfo::InsertPoint(int Index, const TGeoPoint& Point) {
    InsertLPoint(Index, PointToLPoint(Point));
}

void TGeoInfo::DeletePoint(int Index) {
    CheckIndex(Index, Count());
    FNodes.erase(FNodes.begin() + Index);
}

// Example: N of 3 gives (0,0), (0,1000), (10,1000); each odd step moves X by 10 times the step.
void TGeoInfo::MakeDefaultShape(std::uint8_t Shape, int N) {
    Clear();
    ShapeType = Shape;
    TGeoLPoint Running{};
    for (int K = 0; K < N; ++K) {
        AddLPoint(Running);
        if (K == 0)
            Running.Y += 1000;
        else if (K % 2 == 1)
            Running.X += 10 * K;
    }
}

// Thins only shapes 4 and 5 with more than two nodes and more than their minimum, and MaxAngle 0
// turns thinning off. Each pass keeps both ends, never drops two neighbours in a row, and judges
// each node against the last kept node and the next original one. Passes repeat until one drops
// nothing.
void TGeoInfo::Thin(double MaxAngle, double MinDistance, double MaxLength) {
    const std::uint8_t Shape = BaseShape(ShapeType);
    if (Count() <= 2 || MaxAngle == 0 || (Shape != 4 && Shape != 5) ||
        MinNodeCount(ShapeType) >= Count())
        return;

    TGeoInfo Work;
    Work.Assign(this);
    int CountBefore;
    do {
        CountBefore = Count();
        Work.Clear();
        Work.AddLPoint(FNodes.front());
        bool DroppedPrevious = false;
        for (int I = 1; I <= CountBefore - 2; ++I) {
            if (DroppedPrevious) {
                Work.AddLPoint(FNodes[I]);
                DroppedPrevious = false;
                continue;
            }
            const TGeoPoint P0 = LPointToPoint(Work.FNodes.back());
            const TGeoPoint P1 = LPointToPoint(FNodes[I]);
            const TGeoPoint P2 = LPointToPoint(FNodes[I + 1]);
            const bool KeepsEnough = MinNodeCount(ShapeType) < (CountBefore - 1 - I) + Work.Count();
            if (KeepsEnough && MayDrop(P0, P1, P2, MaxAngle, MinDistance, MaxLength))
                DroppedPrevious = true;
            else
                Work.AddLPoint(FNodes[I]);
        }
        Work.AddLPoint(FNodes.back());
        Assign(&Work);
    } while (Count() != CountBefore);
}

// Deletes a node equal to its predecessor while more nodes remain than the shape needs. The last
// node is not compared with the first.
bool TGeoInfo::RemoveDuplicatePoints() {
    bool Deleted = false;
    int I = 1;
    while (I < Count()) {
        if (FNodes[I] == FNodes[I - 1] && Count() > MinNodeCount(ShapeType)) {
            DeletePoint(I);
            Deleted = true;
        } else {
            ++I;
        }
    }
    return Deleted;
}

// Reads an 11-byte signature, a shape byte, a little-endian int32 count and 16 bytes per node; the
// height definition is not in the record. The nodes are cleared first, so a failed load keeps
// those read so far. A negative count reads no nodes and succeeds.
void TGeoInfo::LoadFromStream(plat::TStream& Stream) {
    Clear();
    std::array<std::uint8_t, kSignature.size()> Signature{};
    ReadExactly(Stream, Signature.data(), Signature.size());
    if (Signature != kSignature)
        throw plat::Exception("Invalid type loading");
    ReadExactly(Stream, &ShapeType, 1);
    std::uint8_t CountBytes[4];
    ReadExactly(Stream, CountBytes, 4);
    const std::int32_t NodeCount = GetInt32(CountBytes);

    // A count beyond the bytes left is corrupt: read the nodes that are there,
    // then fail as reading the next one would.
    const std::int64_t BytesLeft = Stream.GetSize() - Stream.GetPosition();
    const std::int64_t Present = std::min<std::int64_t>(NodeCount, BytesLeft / kNodeBytes);
    for (std::int64_t I = 0; I < Present; ++I) {
        std::uint8_t Bytes[kNodeBytes];
        ReadExactly(Stream, Bytes, kNodeBytes);
        AddLPoint(
            {GetInt32(Bytes), GetInt32(Bytes + 4), GetInt32(Bytes + 8), GetInt32(Bytes + 12)});
    }
    if (Present < NodeCount)
        PastEndOfStream();
}

void TGeoInfo::SaveToStream(plat::TStream& Stream) const {
    // Builds the whole record in one buffer and writes it with one WriteBuffer call, in the layout
    // LoadFromStream reads.
    std::vector<std::uint8_t> Bytes(kSignature.size() + 1 + 4 + kNodeBytes * FNodes.size());
    std::copy(kSignature.begin(), kSignature.end(), Bytes.begin());
    Bytes[11] = ShapeType;
    PutInt32(&Bytes[12], Count());
    std::uint8_t* Out = &Bytes[16];
    for (const TGeoLPoint& Node : FNodes) {
        PutInt32(Out, Node.X);
        PutInt32(Out + 4, Node.Y);
        PutInt32(Out + 8, Node.M);
        PutInt32(Out + 12, Node.H);
        Out += kNodeBytes;
    }
    Stream.WriteBuffer(Bytes.data(), static_cast<std::int64_t>(Bytes.size()));
}

bool TGeoInfo::Untangle() {
    const std::int64_t MaxReversals = static_cast<std::int64_t>(Count()) * Count();
    std::int64_t Reversals = 0;
    int I = 0;
    int J = 0;
    while (FindSelfIntersection(I, J)) {
        if (Reversals == MaxReversals)
            return false;
        for (int K = 0; K <= (J - I - 1) / 2; ++K)
            std::swap(FNodes[I + 1 + K], FNodes[J - K]);
        ++Reversals;
    }
    return true;
}

TGeoLPoint TGeoInfo::GetLPoint(int Index) const {
    CheckIndex(Index, Count());
    return FNodes[Index];
}

TGeoPoint TGeoInfo::GetPoint(int Index) const {
    return LPointToPoint(GetLPoint(Index));
}

void TGeoInfo::SetPoint(int Index, const TGeoPoint& Point) {
    SetLPoint(Index, PointToLPoint(Point));
}

// Level is in metres; every node's M receives it in hundredths.
void TGeoInfo::SetGroundLevels(double Level) {
    const std::int32_t M = RoundToLongInt(Level * 100);
    for (TGeoLPoint& Node : FNodes)
        Node.M = M;
}

// Nodes are rewritten only when the definition changes. Leaving own ground level sets every M to
// the no-ground marker, and entering it turns markers into 0.
std::uint8_t TGeoInfo::SetHeightDefinition(std::uint8_t Value) {
    if (Value != HeightDefinition) {
        for (TGeoLPoint& Node : FNodes) {
            if (Value != kHeightDefinitionOwnGroundLevel)
                Node.M = kNoGroundLevel;
            else if (Node.M == kNoGroundLevel)
                Node.M = 0;
        }
    }
    HeightDefinition = Value;
    return HeightDefinition;
}

// Returns bounds in metres; no nodes gives all zeros.
TGeoExtent TGeoInfo::GetExtent() const {
    if (FNodes.empty())
        return {0, 0, 0, 0};
    std::int32_t MinX = FNodes[0].X, MinY = FNodes[0].Y, MaxX = FNodes[0].X, MaxY = FNodes[0].Y;
    for (const TGeoLPoint& Node : FNodes) {
        MinX = std::min(MinX, Node.X);
        MinY = std::min(MinY, Node.Y);
        MaxX = std::max(MaxX, Node.X);
        MaxY = std::max(MaxY, Node.Y);
    }
    return {MinX / 100.0, MinY / 100.0, MaxX / 100.0, MaxY / 100.0};
}

// An out-of-range index gives 0. The last node's edge wraps to the first node only for closed
// shapes with at least three nodes.
double TGeoInfo::SegmentLength(int Index) const {
    if (Index < 0 || Index >= Count())
        return 0;
    int Next = Index + 1;
    if (Next == Count()) {
        if (!IsClosedShape(ShapeType) || Count() < 3)
            return 0;
        Next = 0;
    }
    const TGeoPoint A = LPointToPoint(FNodes[Index]);
    const TGeoPoint B = LPointToPoint(FNodes[Next]);
    return PointDistance(A.X, A.Y, B.X, B.Y);
}

// Mode 0 appends, 1 appends reversed, 2 prepends and 3 prepends reversed; other modes do nothing.
void TGeoInfo::AddGeoInfo(const TGeoInfo& Other, int Mode) {
    if (Mode < 0 || Mode > 3)
        return;
    std::vector<TGeoLPoint> Added = Other.FNodes; // a copy: Other may be this geometry
    if (Mode == 1 || Mode == 3)
        std::reverse(Added.begin(), Added.end());
    const auto Where = Mode <= 1 ? FNodes.end() : FNodes.begin();
    FNodes.insert(Where, Added.begin(), Added.end());
}

bool TGeoInfo::FindSelfIntersection(int& I, int& J) const {
    const int N = Count();
    TLineIntersector Intersector;
    for (int EdgeI = 0; EdgeI < N; ++EdgeI) {
        Intersector.SetSegment(FNodes[EdgeI], FNodes[(EdgeI + 1) % N]);
        for (int EdgeJ = EdgeI + 2; EdgeJ < N; ++EdgeJ) {
            Intersector.Intersect(FNodes[EdgeJ], FNodes[(EdgeJ + 1) % N], true);
            if (Intersector.Intersects()) {
                I = EdgeI;
                J = EdgeJ;
                return true;
            }
        }
    }
    return false;
}

std::int64_t TGeoInfo::MemorySize() const {
    // Counts 16 bytes per node plus 8.
    return static_cast<std::int64_t>(sizeof(TGeoInfo)) + kNodeBytes * Count() + 8;
}

} // namespace morvane
