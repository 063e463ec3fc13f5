/*
 * Holds element geometry as nodes in integer hundredths, converting to and from doubles by
 * dividing by 100 or multiplying by 100 and rounding. Editing methods keep the node list within
 * the bounds CheckIndex enforces. Thin drops nodes pass by pass until a pass removes none.
 * Untangle reverses the run of nodes between two crossing edges that FindSelfIntersection finds
 * with TLineIntersector. The stream record holds a signature, a shape byte, a little-endian count
 * and 16 bytes per node.
 */
#include "LineIntersector.h"
#include <contracts/elements/GeoInfo.h>
#include <plat/Exceptions.h>
#include <plat/Stream.h>
#include <qarn/L_Level.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <span>
#include <string>
#include <vector>

namespace morvane {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
// This is the clamp bound of RoundToLongInt and the index limit of SetLPoint.
constexpr std::int32_t kMaxLongInt = 2147483647;

// The record signature: a length byte and the ten characters.
constexpr std::array<std::uint8_t, 11> kSignature = {10,  'G', 'E', 'O', 'I', 'N',
                                                     'F', 'O', '-', '0', '1'};
// Each node is stored as four little-endian int32 values, X, Y, M and H. The same size is charged
// per node in MemorySize.
constexpr std::int64_t kNodeBytes = 16;

std::uint8_t BaseShape(std::uint8_t shapeType) {
    // The top bit is masked off, so 0x84 and 0x04 both count as shape 4.
    return shapeType & 0x7F;
}

bool IsClosedShape(std::uint8_t shapeType) {
    const std::uint8_t shape = BaseShape(shapeType);
    // For these shapes SegmentLength closes the ring from the last node back to node 0.
    return shape == 3 || shape == 5 || shape == 6;
}

void PutInt32(std::uint8_t* bytes, std::int32_t value) {
    // Bytes are written least significant first: 0x01020304 becomes 04 03 02 01.
    const auto u = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

std::int32_t GetInt32(const std::uint8_t* bytes) {
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
    // This is the inverse of PutInt32. A set top bit comes back as a negative value.
    return static_cast<std::int32_t>(u);
}

[[noreturn]] void PastEndOfStream() {
    throw plat::Exception("Past end of stream");
}

void ReadExactly(plat::TStream& stream, void* buffer, std::int64_t count) {
    // A short read throws the same past-end exception, whatever part of the buffer was filled.
    if (stream.Read(buffer, count) != count)
        PastEndOfStream();
}

// The height test of thinning: p1's height and ground level must lie within
// 0.025 m of the straight interpolation between p0 and p2 at p1's distance.
bool HeightsFollowTheLine(const TGeoPoint& p0, const TGeoPoint& p1, const TGeoPoint& p2, double d01,
                          double d12) {
    constexpr double kTolerance = 0.025;
    double l = d01 + d12;
    // A near-zero total length would blow up the slope, so 1 is used instead. For example, with H
    // 0 at p0, H 10 at p2, d01 3 and d12 7, the slope is -1 and p1 must be within 0.025 of 3.
    if (l < 0.001)
        l = 1;
    auto follows = [&](double v0, double v1, double v2) {
        const double slope = (v0 - v2) / l;
        return std::fabs(v1 - (v0 - d01 * slope)) < kTolerance;
    };
    return follows(p0.H, p1.H, p2.H) && follows(p0.M, p1.M, p2.M);
}

// Whether thinning may drop p1 between p0 and p2.
bool MayDrop(const TGeoPoint& p0, const TGeoPoint& p1, const TGeoPoint& p2, double maxAngle,
             double minDistance, double maxLength) {
    const double d01 = PointDistance(p0.X, p0.Y, p1.X, p1.Y);
    const double d12 = PointDistance(p1.X, p1.Y, p2.X, p2.Y);
    // The height test comes first, so a node off the height line is kept however close it lies.
    if (!HeightsFollowTheLine(p0, p1, p2, d01, d12))
        return false;
    if (d01 < minDistance || d12 < minDistance)
        return true;
    // Segments longer than 100 units, or longer than maxLength if that is greater, keep their
    // middle node.
    const double longSegment = std::max(100.0, maxLength);
    if (d01 > longSegment || d12 > longSegment)
        return false;
    const double dir01 = DirectionAngle(p0.X, p0.Y, p1.X, p1.Y);
    double turn = qarn::FloatMod(std::fabs(dir01 - DirectionAngle(p1.X, p1.Y, p2.X, p2.Y)), kTwoPi);
    // The turn is folded into the range 0 to pi. For example, directions of 350 and 10 degrees
    // differ by 340 degrees, which counts as a turn of 20.
    if (turn > std::numbers::pi)
        turn = kTwoPi - turn;
    if (turn < maxAngle)
        return true;
    const double phi =
        qarn::FloatMod(std::fabs(dir01 - DirectionAngle(p0.X, p0.Y, p2.X, p2.Y)), kTwoPi);
    // P1 lies closer than half MinDistance to the line P0-P2.
    return minDistance * 0.5 > d01 * std::fabs(std::sin(phi));
}

} // namespace

std::int32_t RoundToLongInt(double value) {
    if (std::isnan(value))
        return 0;
    // Out-of-range values clamp to plus or minus 2147483647, so INT32_MIN is never produced.
    // nearbyint follows the current rounding mode; in the default mode 2.5 becomes 2.
    if (value < -static_cast<double>(kMaxLongInt))
        return -kMaxLongInt;
    if (value > static_cast<double>(kMaxLongInt))
        return kMaxLongInt;
    return static_cast<std::int32_t>(std::nearbyint(value));
}

TGeoPoint LPointToPoint(const TGeoLPoint& node) {
    // The result is in units, for example X 12345 becomes 123.45.
    return {node.X / 100.0, node.Y / 100.0, node.M / 100.0, node.H / 100.0};
}

TGeoLPoint PointToLPoint(const TGeoPoint& point) {
    return {RoundToLongInt(point.X * 100), RoundToLongInt(point.Y * 100),
            RoundToLongInt(point.M * 100), RoundToLongInt(point.H * 100)};
}

TIntPoint MakeIntPoint(std::int32_t x, std::int32_t y) {
    return {x, y};
}

double PointDistance(double x1, double y1, double x2, double y2) {
    const double squared = (x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1);
    // Squared distances under 1e-6, which are distances under 0.001, count as 0.
    return squared < 1e-6 ? 0 : std::sqrt(squared);
}

double DirectionAngle(double x1, double y1, double x2, double y2) {
    // Vertical pairs are handled without atan2. Up gives pi/2; down, and equal points, give 3pi/2.
    // Every result lies in the range 0 to 2pi.
    if (x1 == x2)
        return y2 > y1 ? std::numbers::pi / 2 : 3 * std::numbers::pi / 2;
    const double angle = std::atan2(y2 - y1, x2 - x1);
    return angle < 0 ? angle + kTwoPi : angle;
}

int MinNodeCount(std::uint8_t shapeType) {
    // Thin and RemoveDuplicatePoints never go below this count. Unknown shapes need 0.
    switch (BaseShape(shapeType)) {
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

void TGeoInfo::CheckIndex(int index, int limit) const {
    if (index < 0 || index >= limit)
        throw plat::Exception("List index out of bounds (" + std::to_string(index) + ")");
}

void TGeoInfo::SetLPoint(int index, const TGeoLPoint& node) {
    // Any index up to the int32 limit is accepted.
    CheckIndex(index, kMaxLongInt);
    if (index >= Count())
        nodes_.Resize(index + 1, TGeoLPoint{});
    nodes_[index] = node;
}

void TGeoInfo::Release() {
    delete this;
}

void TGeoInfo::Assign(const TGeoInfo* other) {
    // Self-assignment must return before Clear, which would empty the source too.
    if (other == this)
        return;
    Clear();
    if (!other) {
        // Null clears the nodes and the shape but leaves HeightDefinition as it was.
        ShapeType = 0;
        return;
    }
    ShapeType = other->ShapeType;
    HeightDefinition = other->HeightDefinition;
    nodes_ = other->nodes_;
}

void TGeoInfo::Clear() {
    nodes_.Clear();
}

void TGeoInfo::AddLPoint(const TGeoLPoint& node) {
    nodes_.Add(node);
}

void TGeoInfo::AddPoint(const TGeoPoint& point) {
    AddLPoint(PointToLPoint(point));
}

void TGeoInfo::InsertLPoint(int index, const TGeoLPoint& node) {
    // An index equal to Count is allowed and appends.
    CheckIndex(index, Count() + 1);
    nodes_.Insert(index, node);
}

void TGeoInfo::InsertPoint(int index, const TGeoPoint& point) {
    InsertLPoint(index, PointToLPoint(point));
}

void TGeoInfo::DeletePoint(int index) {
    CheckIndex(index, Count());
    nodes_.Delete(index);
}

void TGeoInfo::MakeDefaultShape(std::uint8_t shape, int n) {
    Clear();
    ShapeType = shape;
    TGeoLPoint running{};
    // For n = 3 the nodes are (0,0), (0,1000) and (10,1000), in hundredths.
    for (int k = 0; k < n; ++k) {
        AddLPoint(running);
        if (k == 0)
            running.Y += 1000;
        else if (k % 2 == 1)
            running.X += 10 * k;
    }
}

void TGeoInfo::Thin(double maxAngle, double minDistance, double maxLength) {
    const std::uint8_t shape = BaseShape(ShapeType);
    // Nothing is done for fewer than 3 nodes, for maxAngle 0, for shapes other than 4 and 5, or
    // when the node count does not exceed the shape's minimum.
    if (Count() <= 2 || maxAngle == 0 || (shape != 4 && shape != 5) ||
        MinNodeCount(ShapeType) >= Count())
        return;

    // Each pass rebuilds work from nodes_ and assigns it back. The loop ends when a pass drops
    // nothing.
    TGeoInfo work;
    work.Assign(this);
    int countBefore;
    do {
        countBefore = Count();
        work.Clear();
        work.AddLPoint(nodes_[0]);
        // After a drop the next node is kept without a test, so one pass never drops two
        // neighbours. Later passes can still drop more.
        bool droppedPrevious = false;
        for (int i = 1; i <= countBefore - 2; ++i) {
            if (droppedPrevious) {
                work.AddLPoint(nodes_[i]);
                droppedPrevious = false;
                continue;
            }
            // p0 is the last kept node, not nodes_[i-1], so each test measures against what
            // remains.
            const TGeoPoint p0 = LPointToPoint(work.nodes_[work.Count() - 1]);
            const TGeoPoint p1 = LPointToPoint(nodes_[i]);
            const TGeoPoint p2 = LPointToPoint(nodes_[i + 1]);
            // The nodes after i, counting the last one, plus those kept so far must exceed the
            // minimum. For shape 5 with 4 nodes at i = 1, 2 + 1 = 3, which is not above 3, so node
            // 1 stays.
            const bool keepsEnough = MinNodeCount(ShapeType) < (countBefore - 1 - i) + work.Count();
            if (keepsEnough && MayDrop(p0, p1, p2, maxAngle, minDistance, maxLength))
                droppedPrevious = true;
            else
                work.AddLPoint(nodes_[i]);
        }
        // The first and last nodes are always kept.
        work.AddLPoint(nodes_[Count() - 1]);
        Assign(&work);
    } while (Count() != countBefore);
}

bool TGeoInfo::RemoveDuplicatePoints() {
    bool deleted = false;
    int i = 1;
    while (i < Count()) {
        // i does not advance after a delete, so a run of equal nodes collapses. A,A,A,B becomes
        // A,B if the minimum allows.
        if (nodes_[i] == nodes_[i - 1] && Count() > MinNodeCount(ShapeType)) {
            DeletePoint(i);
            deleted = true;
        } else {
            ++i;
        }
    }
    return deleted;
}

void TGeoInfo::LoadFromStream(plat::TStream& stream) {
    Clear();
    std::array<std::uint8_t, kSignature.size()> signature{};
    ReadExactly(stream, signature.data(), signature.size());
    // The length byte is compared along with the ten characters.
    if (signature != kSignature)
        throw plat::Exception("Invalid type loading");
    ReadExactly(stream, &ShapeType, 1);
    std::uint8_t countBytes[4];
    ReadExactly(stream, countBytes, 4);
    const std::int32_t nodeCount = GetInt32(countBytes);

    // A count beyond the bytes left is corrupt: read the nodes that are there,
    // then fail as reading the next one would.
    const std::int64_t bytesLeft = stream.GetSize() - stream.GetPosition();
    // A count of 10 with 40 bytes left reads 2 nodes and then throws.
    const std::int64_t present = std::min<std::int64_t>(nodeCount, bytesLeft / kNodeBytes);
    Reserve(static_cast<int>(present));
    for (std::int64_t i = 0; i < present; ++i) {
        std::uint8_t bytes[kNodeBytes];
        ReadExactly(stream, bytes, kNodeBytes);
        AddLPoint(
            {GetInt32(bytes), GetInt32(bytes + 4), GetInt32(bytes + 8), GetInt32(bytes + 12)});
    }
    if (present < nodeCount)
        PastEndOfStream();
}

void TGeoInfo::SaveToStream(plat::TStream& stream) const {
    // The layout is: bytes 0 to 10 the signature, byte 11 the shape, bytes 12 to 15 the count, and
    // nodes from byte 16. HeightDefinition is not part of the record. The whole record goes out in
    // a single WriteBuffer.
    std::vector<std::uint8_t> bytes(kSignature.size() + 1 + 4 +
                                    kNodeBytes * static_cast<std::size_t>(Count()));
    std::copy(kSignature.begin(), kSignature.end(), bytes.begin());
    bytes[11] = ShapeType;
    PutInt32(&bytes[12], Count());
    std::uint8_t* out = &bytes[16];
    for (const TGeoLPoint& node : nodes_.Items()) {
        PutInt32(out, node.X);
        PutInt32(out + 4, node.Y);
        PutInt32(out + 8, node.M);
        PutInt32(out + 12, node.H);
        out += kNodeBytes;
    }
    stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

bool TGeoInfo::Untangle() {
    // Each reversal shortens the ring, so the walk ends; the bound keeps a
    // ring whose crossings rounding keeps finding from running on.
    return UntangleWithin(static_cast<std::int64_t>(Count()) * Count());
}

bool TGeoInfo::UntangleWithin(std::int64_t maxReversals) {
    std::int64_t reversals = 0;
    int i = 0;
    int j = 0;
    while (FindSelfIntersection(i, j)) {
        if (reversals == maxReversals)
            return false;
        // Nodes i+1 through j are reversed by swapping from both ends. For i = 0 and j = 4, 1
        // swaps with 4 and 2 with 3. Edges i and j then join i to j and i+1 to j+1, which undoes
        // that crossing.
        for (int k = 0; k <= (j - i - 1) / 2; ++k)
            std::swap(nodes_[i + 1 + k], nodes_[j - k]);
        ++reversals;
    }
    return true;
}

TGeoLPoint TGeoInfo::GetLPoint(int index) const {
    CheckIndex(index, Count());
    return nodes_[index];
}

TGeoPoint TGeoInfo::GetPoint(int index) const {
    return LPointToPoint(GetLPoint(index));
}

void TGeoInfo::SetPoint(int index, const TGeoPoint& point) {
    SetLPoint(index, PointToLPoint(point));
}

void TGeoInfo::SetGroundLevels(double level) {
    // The level is given in units and applied to the M of every node.
    const std::int32_t m = RoundToLongInt(level * 100);
    for (TGeoLPoint& node : nodes_.Items())
        node.M = m;
}

std::uint8_t TGeoInfo::SetHeightDefinition(std::uint8_t value) {
    // Changing to a definition other than own ground level clears every M. Changing to own ground
    // level turns only cleared levels into 0. An unchanged value touches no node.
    if (value != HeightDefinition) {
        for (TGeoLPoint& node : nodes_.Items()) {
            if (value != kHeightDefinitionOwnGroundLevel)
                node.M = kNoGroundLevel;
            else if (node.M == kNoGroundLevel)
                node.M = 0;
        }
    }
    HeightDefinition = value;
    return HeightDefinition;
}

TGeoExtent TGeoInfo::GetExtent() const {
    // An empty geometry yields an all-zero extent. Otherwise the result is the bounding box in
    // units.
    if (nodes_.IsEmpty())
        return {0, 0, 0, 0};
    std::int32_t minX = nodes_[0].X, minY = nodes_[0].Y, maxX = nodes_[0].X, maxY = nodes_[0].Y;
    for (const TGeoLPoint& node : nodes_.Items()) {
        minX = std::min(minX, node.X);
        minY = std::min(minY, node.Y);
        maxX = std::max(maxX, node.X);
        maxY = std::max(maxY, node.Y);
    }
    return {minX / 100.0, minY / 100.0, maxX / 100.0, maxY / 100.0};
}

double TGeoInfo::SegmentLength(int index) const {
    if (index < 0 || index >= Count())
        return 0;
    int next = index + 1;
    if (next == Count()) {
        // The last node's segment wraps to node 0 only for closed shapes with at least 3 nodes.
        // Shape 5 with 4 nodes gives index 3 the distance from node 3 to node 0.
        if (!IsClosedShape(ShapeType) || Count() < 3)
            return 0;
        next = 0;
    }
    const TGeoPoint a = LPointToPoint(nodes_[index]);
    const TGeoPoint b = LPointToPoint(nodes_[next]);
    return PointDistance(a.X, a.Y, b.X, b.Y);
}

void TGeoInfo::AddGeoInfo(const TGeoInfo& other, int mode) {
    // Mode 0 appends, 1 appends reversed, 2 prepends and 3 prepends reversed. ShapeType and
    // HeightDefinition are left as they are.
    if (mode < 0 || mode > 3)
        return;
    plat::TPackedList<TGeoLPoint> added = other.nodes_; // a copy: Other may be this geometry
    if (mode == 1 || mode == 3) {
        const std::span<TGeoLPoint> nodes = added.Items();
        std::reverse(nodes.begin(), nodes.end());
    }
    nodes_.InsertRange(mode <= 1 ? Count() : 0, added.Items());
}

bool TGeoInfo::FindSelfIntersection(int& i, int& j) const {
    const int n = Count();
    TLineIntersector intersector;
    // Edge k joins node k to node (k + 1) mod n, so the closing edge is tested too. Starting at
    // edgeI + 2 skips the next edge. The pair of edge 0 and the closing edge shares node 0, which
    // Intersect never reports. The first crossing in this order wins.
    for (int edgeI = 0; edgeI < n; ++edgeI) {
        intersector.SetSegment(nodes_[edgeI], nodes_[(edgeI + 1) % n]);
        for (int edgeJ = edgeI + 2; edgeJ < n; ++edgeJ) {
            intersector.Intersect(nodes_[edgeJ], nodes_[(edgeJ + 1) % n], true);
            if (intersector.Intersects()) {
                i = edgeI;
                j = edgeJ;
                return true;
            }
        }
    }
    return false;
}

std::int64_t TGeoInfo::MemorySize() const {
    // The estimate is the object size, plus 16 bytes per node, plus 8.
    return static_cast<std::int64_t>(sizeof(TGeoInfo)) + kNodeBytes * Count() + 8;
}

} // namespace morvane
