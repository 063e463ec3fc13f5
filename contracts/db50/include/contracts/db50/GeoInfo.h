// The geometry of one element as the 5.0 library stores and hands it out: a
// shape type, a height-definition byte and a list of nodes in hundredths of a
// metre. The 5.0 element objects carry it across the library boundary, so the
// order of its virtual operations is part of that contract.
#pragma once

#include <plat/ObjectArena.h>
#include <plat/PackedList.h>

#include <cstddef>
#include <cstdint>
#include <span>

namespace db50 {

// A node: position X, Y, ground level M and height H, in hundredths of a metre.
struct TGeoLPoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::int32_t M = 0;
    std::int32_t H = 0;
    friend bool operator==(const TGeoLPoint&, const TGeoLPoint&) = default;
};
static_assert(sizeof(TGeoLPoint) == 16);

// M of a node that has no ground level.
inline constexpr std::int32_t kNoGroundLevel = -2000000;
// The height definition under which every node carries its own ground level.
inline constexpr std::uint8_t kHeightDefinitionOwnGroundLevel = 3;

class TGeoInfo : public plat::TArenaAllocated {
public:
    // No nodes, shape type 0.
    TGeoInfo() = default;
    TGeoInfo(const TGeoInfo&) = delete;
    TGeoInfo& operator=(const TGeoInfo&) = delete;

    // The virtual operations, in their fixed slot order.
    // Stores node at index (0 .. Count-1).
    virtual void SetLPoint(int index, const TGeoLPoint& node);
    virtual void Release() { delete this; }
    // Removes all nodes; shape type and height definition stay.
    virtual void Clear() { nodes_.Clear(); }
    // Null: shape type 0 and no nodes; otherwise a copy of shape type, height
    // definition and nodes.
    virtual void Assign(const TGeoInfo* source);
    virtual void AddLPoint(const TGeoLPoint& node) { nodes_.Add(node); }
    // Inserts before index (0 .. Count).
    virtual void InsertLPoint(int index, const TGeoLPoint& node);
    virtual void DeletePoint(int index);

    int Count() const { return nodes_.Count(); }
    // Makes room for count nodes, for a reader that knows how many it adds.
    void Reserve(int count) { nodes_.Reserve(count); }
    TGeoLPoint GetLPoint(int index) const;
    // Every node in order, for readers that take them all at once.
    std::span<const TGeoLPoint> Nodes() const { return nodes_.Items(); }
    // Changes the height definition; when it changes, every node loses its
    // ground level, except that under definition 3 a node without one gets 0.
    void SetHeightDefinition(std::uint8_t value);
    std::size_t MemorySize() const {
        return sizeof(*this) + 16 * static_cast<std::size_t>(nodes_.Count()) + 8;
    }

    std::uint8_t ShapeType = 0;
    std::uint8_t HeightDefinition = 0;

protected:
    virtual ~TGeoInfo() = default;

private:
    void CheckIndex(int index, int limit) const;

    plat::TPackedList<TGeoLPoint> nodes_;
};

} // namespace db50
