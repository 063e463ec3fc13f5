/*
 * Creates element data and map info records. Container item types get the parent variant of
 * element data. A period record is filled from the library defaults by a byte copy.
 */
#include "db50/RecordFactory.h"

#include <defs/Defs.h>
#include <defs/Defs50.h>

#include <cstring>

namespace db50 {

// The memcpy below copies sizeof(TPeriodInfo) bytes out of a TDefaultPeriodInfo. The copy relies
// on both types having the same size.
static_assert(sizeof(TDefaultPeriodInfo) == sizeof(TPeriodInfo),
              "the definitions fill the period record byte for byte");

TElementData* CreateElementData(std::uint16_t itemType, std::int32_t mapId, std::int32_t id,
                                std::uint16_t methodId) {
    if (IsContainer(itemType))
        return new TParentElementData(itemType, mapId, id, methodId);
    return new TSingleElementData(itemType, mapId, id, methodId);
}

void FillDefaultPeriods(TPeriodInfo& periods, int methodId) {
    TDefaultPeriodInfo defaults{};
    GetDefaultPeriodInfo(defaults, static_cast<std::uint32_t>(methodId));
    std::memcpy(&periods, &defaults, sizeof periods);
}

TMapInfo* CreateMapInfo() {
    auto* info = new TMapInfo;
    // New map info starts with the defaults for method 0.
    FillDefaultPeriods(info->Periods, 0);
    return info;
}

} // namespace db50
