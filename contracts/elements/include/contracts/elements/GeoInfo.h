// The geometry of one element: a shape type, a height-definition byte and a
// list of nodes in integer hundredths of a metre. The same class is linked into
// the program and the 5.1 database library, which hand its objects to each
// other inside element records, so the order of its virtual operations is part
// of that contract.
#pragma once

#include <plat/ObjectArena.h>
#include <plat/PackedList.h>

#include <cstddef>
#include <cstdint>
#include <span>

namespace plat {
class TStream;
}

namespace morvane {

// A node: position X, Y, ground level M and height H, in hundredths of a metre.
struct TGeoLPoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::int32_t M = 0;
    std::int32_t H = 0;
    friend bool operator==(const TGeoLPoint&, const TGeoLPoint&) = default;
};
static_assert(sizeof(TGeoLPoint) == 16);

// The same node in metres.
struct TGeoPoint {
    double X;
    double Y;
    double M;
    double H;
};

struct TIntPoint {
    std::int32_t X;
    std::int32_t Y;
};

// The bounding rectangle of a geometry, in metres.
struct TGeoExtent {
    double MinX;
    double MinY;
    double MaxX;
    double MaxY;
};

// M of a node that has no ground level.
inline constexpr std::int32_t kNoGroundLevel = -2000000;
// The height definition under which every node carries its own ground level.
inline constexpr std::uint8_t kHeightDefinitionOwnGroundLevel = 3;

// Rounds to the nearest integer, halves to the even neighbour, clamped to
// -2147483647 ... 2147483647. Not-a-number gives 0.
std::int32_t RoundToLongInt(double value);
TGeoPoint LPointToPoint(const TGeoLPoint& node);
TGeoLPoint PointToLPoint(const TGeoPoint& point);
TIntPoint MakeIntPoint(std::int32_t x, std::int32_t y);
// Euclidean distance; 0 when the squared distance is below 1e-6.
double PointDistance(double x1, double y1, double x2, double y2);
// Direction of (X1, Y1) -> (X2, Y2) in radians, 0 ... 2 pi; a vertical (or
// empty) vector gives pi/2 upwards and 3 pi/2 otherwise.
double DirectionAngle(double x1, double y1, double x2, double y2);
// The fewest nodes a shape type (its low seven bits) may have.
int MinNodeCount(std::uint8_t shapeType);

class TGeoInfo : public plat::TArenaAllocated {
public:
    TGeoInfo() = default;
    TGeoInfo(const TGeoInfo&) = delete;
    TGeoInfo& operator=(const TGeoInfo&) = delete;

    // The virtual operations, in their fixed slot order.
    // Stores node at index; an index past the last node first grows the list
    // with zero nodes.
    virtual void SetLPoint(int index, const TGeoLPoint& node);
    virtual void Release();
    // Null: shape type 0 and no nodes (height definition kept); otherwise a copy
    // of shape type, height definition and nodes.
    virtual void Assign(const TGeoInfo* other);
    // Removes all nodes; shape type and height definition stay.
    virtual void Clear();
    virtual void AddLPoint(const TGeoLPoint& node);
    virtual void AddPoint(const TGeoPoint& point);
    // Inserts before index (0 ... Count).
    virtual void InsertLPoint(int index, const TGeoLPoint& node);
    virtual void InsertPoint(int index, const TGeoPoint& point);
    virtual void DeletePoint(int index);
    // Makes n nodes in the default layout for a new item.
    virtual void MakeDefaultShape(std::uint8_t shape, int n);
    // Drops nodes of a polyline or polygon that add little to its course (angles
    // in radians, lengths in metres).
    virtual void Thin(double maxAngle, double minDistance, double maxLength);
    // Deletes nodes equal to their predecessor while more than the shape's
    // minimum remain; True when any was deleted.
    virtual bool RemoveDuplicatePoints();
    // Reads the stored record; raises plat::Exception with "Past end of stream"
    // or "Invalid type loading".
    virtual void LoadFromStream(plat::TStream& stream);
    virtual void SaveToStream(plat::TStream& stream) const;
    // Reverses runs of nodes until the ring no longer crosses itself. False when
    // it gave up after Count^2 reversals (a ring it cannot untangle).
    virtual bool Untangle();
    // Untangle with at most maxReversals reversals; False when more were needed.
    bool UntangleWithin(std::int64_t maxReversals);

    int Count() const { return nodes_.Count(); }
    // Makes room for count nodes, for a caller that knows how many it adds.
    void Reserve(int count) { nodes_.Reserve(count); }
    TGeoLPoint GetLPoint(int index) const;
    // Every node in order, for readers that take them all at once.
    std::span<const TGeoLPoint> Nodes() const { return nodes_.Items(); }
    // Adds count zero nodes at the end and answers them, for a caller that
    // fills many nodes in one pass.
    std::span<TGeoLPoint> AddNodes(int count) {
        const int first = nodes_.Count();
        nodes_.Resize(first + count, TGeoLPoint{});
        return nodes_.Items().subspan(static_cast<std::size_t>(first));
    }
    TGeoPoint GetPoint(int index) const;
    void SetPoint(int index, const TGeoPoint& point);
    // Every node's M becomes level (metres) in hundredths; -20000 means none.
    void SetGroundLevels(double level);
    // Changes the height definition, rewriting the nodes' ground levels when it
    // changes; answers the new value.
    std::uint8_t SetHeightDefinition(std::uint8_t value);
    TGeoExtent GetExtent() const;
    // Distance in metres from node index to the next (to node 0 from the last
    // node of a closed shape with three or more nodes); 0 otherwise.
    double SegmentLength(int index) const;
    // Appends other's nodes for mode 0, appends them reversed for 1, puts them
    // in front for 2 and in front reversed for 3; other modes do nothing.
    void AddGeoInfo(const TGeoInfo& other, int mode);
    // The first pair of non-adjacent edges of the node ring that cross.
    bool FindSelfIntersection(int& i, int& j) const;
    std::int64_t MemorySize() const;

    std::uint8_t ShapeType = 0;
    std::uint8_t HeightDefinition = 0;

    virtual ~TGeoInfo() = default;

private:
    void CheckIndex(int index, int limit) const;

    plat::TPackedList<TGeoLPoint> nodes_;
};

} // namespace morvane
