// The records the 5.0 library makes with what the 5.0 element definitions
// say: an element of the right kind for its type (a container or a single
// element), and a new model record with the default periods: those that
// GetDefaultPeriodInfo of ZTS_DEFS50 fills, a record byte-compatible with the
// 400-byte period record. The records themselves (contracts/db50/GenInfo.h,
// code in records/db50) keep stored text as its bytes, blocks as byte
// vectors, and take their "made with" stamp from the identity.
#pragma once

#include <contracts/db50/ElemData.h>
#include <contracts/db50/GenInfo.h>

#include <cstdint>

namespace db50 {

// A container (when the 5.0 definitions call the type one) or a single
// element of mapId with group 0, state 0, no parts and no kids.
TElementData* CreateElementData(std::uint16_t itemType, std::int32_t mapId, std::int32_t id,
                                std::uint16_t methodId);

// Fills periods with the default periods of the calculation method methodId.
void FillDefaultPeriods(TPeriodInfo& periods, int methodId);

// A new model record with the default periods; the caller releases it.
TMapInfo* CreateMapInfo();

} // namespace db50
