/*
 * Holds an element's geometry: a shape type, a height definition and a list of nodes. Index checks
 * raise plat::Exception, and changing the height definition rewrites the nodes' ground levels.
 */
#include "db50/GeoInfo.h"

#include <plat/Exceptions.h>
#include <string>

namespace db50 {

// Limit is inclusive here, so callers pass Count() - 1 for existing nodes and Count() to allow
// appending.
void TGeoInfo::CheckIndex(int Index, int Limit) const {
    if (Index < 0 || Index > Limit)
        throw plat::Exception("List index out of bounds (" + std::to_string(Index) + ")");
}

void TGeoInfo::SetLPoint(int Index, const TGeoLPoint& Node) {
    CheckIndex(Index, Count() - 1);
    Nodes[static_cast<std::size_t>(Index)] = Node;
}

void TGeoInfo::Assign(const TGeoInfo* Source) {
    if (Source == nullptr) {
        ShapeType = 0;
        Nodes.clear();
        return;
    }
    ShapeType = Source->ShapeType;
    HeightDefinition = Source->HeightDefinition;
    Nodes = Source->Nodes;
}

void TGeoInfo::InsertLPoint(int Index, const TGeoLPoint& Node) {
    CheckIndex(Index, Count());
    Nodes.insert(Nodes.begin() + Index, Node);
}

void TGeoInfo::DeletePoint(int Index) {
    CheckIndex(Index, Count() - 1);
    Nodes.erase(Nodes.begin() + Index);
}

TGeoLPoint TGeoInfo::GetLPoint(int Index) const {
    CheckIndex(Index, Count() - 1);
    return Nodes[static_cast<std::size_t>(Index)];
}

// Leaving own ground level sets every M to kNoGroundLevel. Switching to it turns kNoGroundLevel
// into 0 and keeps other levels. The same value changes no node.
void TGeoInfo::SetHeightDefinition(std::uint8_t Value) {
    if (Value != HeightDefinition) {
        for (TGeoLPoint& Node : Nodes) {
            if (Value != kHeightDefinitionOwnGroundLevel)
                Node.M = kNoGroundLevel;
            else if (Node.M == kNoGroundLevel)
                Node.M = 0;
        }
    }
    HeightDefinition = Value;
}

} // namespace db50
