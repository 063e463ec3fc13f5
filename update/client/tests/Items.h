// Small builders of 5.1 items for the client-layer tests.
#pragma once

#include "contracts/db51/GenInfo.h"
#include "contracts/elements/ElemData.h"

#include <cstdint>

namespace clienttest {

// A point geometry at (x, y) metres.
inline void PlaceAt(morvane::TElementData& item, double x, double y) {
    auto* geo = new morvane::TGeoInfo();
    geo->ShapeType = 1;
    geo->AddPoint({x, y, 0, 0});
    item.SetGeoInfo(geo);
    item.SetState(0);
}

// An unchanged item at (10, 10) metres, as the library stores only items
// with a geometry.
inline morvane::TElementData* MakeItem(std::uint16_t type, std::int32_t id,
                                       std::int32_t group = 0) {
    morvane::TElementData* item = morvane::TElementData::CreateElementData(type, id);
    item->SetGroupId(group);
    PlaceAt(*item, 10, 10);
    return item;
}

// A parent (road) with kids kid slots filled and the given first kid id.
inline morvane::TElementData* MakeParent(std::int32_t id, int kids, std::int32_t firstKid,
                                         std::uint16_t type = 1400, std::uint16_t kidType = 2800) {
    morvane::TElementData* item = MakeItem(type, id);
    item->CreateKids(kids, kidType, false);
    item->SetFirstKidId(firstKid);
    for (int k = 0; k < kids; ++k) {
        item->GetKid(k)->SetId(firstKid - k);
        PlaceAt(*item->GetKid(k), 10, 10 + k);
    }
    item->SetState(0);
    return item;
}

inline void Link(morvane::TElementData& item, std::int32_t id1, std::int32_t id2 = 0) {
    auto* info = new db51::TAttributesInfo();
    info->LinkedId1 = id1;
    info->LinkedId2 = id2;
    item.SetAttributesInfo(info);
    item.SetState(0);
}

} // namespace clienttest
