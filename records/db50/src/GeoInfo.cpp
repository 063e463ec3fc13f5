/*
 * Holds a shape type, a height definition and an ordered list of points, with index checks that
 * raise plat::Exception on out-of-range access.
 */
#include "contracts/db50/GeoInfo.h"

#include <plat/Exceptions.h>

#include <string>

namespace db50 {

void TGeoInfo::CheckIndex(int index, int limit) const {
    // limit is inclusive. Callers pass Count() - 1 for existing points and Count() for inserting,
    // where an index equal to Count() appends.
    if (index < 0 || index > limit)
        throw plat::Exception("List index out of bounds (" + std::to_string(index) + ")");
}

void TGeoInfo::SetLPoint(int index, const TGeoLPoint& node) {
    CheckIndex(index, Count() - 1);
    nodes_[index] = node;
}

void TGeoInfo::Assign(const TGeoInfo* source) {
    if (source == nullptr) {
        // A null source empties the points and the shape type but keeps HeightDefinition.
        ShapeType = 0;
        nodes_.Clear();
        return;
    }
    ShapeType = source->ShapeType;
    HeightDefinition = source->HeightDefinition;
    nodes_ = source->nodes_;
}

void TGeoInfo::InsertLPoint(int index, const TGeoLPoint& node) {
    CheckIndex(index, Count());
    nodes_.Insert(index, node);
}

void TGeoInfo::DeletePoint(int index) {
    CheckIndex(index, Count() - 1);
    nodes_.Delete(index);
}

TGeoLPoint TGeoInfo::GetLPoint(int index) const {
    CheckIndex(index, Count() - 1);
    return nodes_[index];
}

void TGeoInfo::SetHeightDefinition(std::uint8_t value) {
    if (value != HeightDefinition) {
        for (TGeoLPoint& node : nodes_.Items()) {
            // Any other definition drops every point's ground level. Switching to own ground level
            // turns missing levels into 0 and keeps real values. Setting the current value changes
            // no point.
            if (value != kHeightDefinitionOwnGroundLevel)
                node.M = kNoGroundLevel;
            else if (node.M == kNoGroundLevel)
                node.M = 0;
        }
    }
    HeightDefinition = value;
}

} // namespace db50
