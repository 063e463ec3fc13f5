// The application's additions to the 5.1 model-information records it shares
// with the 5.1 database library, and its own default for the periods of a
// record it makes: the period set "Lden" with flag 0 (the library's records
// start with its own names and flag 1).
#pragma once

#include <contracts/db51/ModelInfo.h>
#include <contracts/elements/GeoInfo.h>

#include <cstdint>
#include <string>

namespace appc {

// A period set with the program's defaults: day, evening, night and an unused
// fourth definition, named "Lden", flag 0. The caller releases it.
db51::TPeriodInfo* CreatePeriodInfo();
// A new model record whose periods have the program's defaults. The caller
// releases it.
db51::TMapInfo* CreateMapInfo();

// Hours the period spans; a period that ends before it starts runs over midnight.
int HourCount(const db51::TPeriodDefinition& period);
// Both names set and at least one hour.
bool IsDefined(const db51::TPeriodDefinition& period);

// Stores the calculation option; 0 is stored as 1.
void SetCalcOption(db51::TCalcSpecificationInfo& spec, std::uint8_t value);

// Locks the model now in the name of the identity's user.
void Lock(db51::TMapUserInfo& user, const std::string& reason);

// The model rectangle X1, Y1, X2, Y2 in hundredths of a metre, as a node-shaped
// record (X, Y, M, H), and in metres.
morvane::TGeoLPoint GetExtent(const db51::TMapInfo& info);
morvane::TGeoPoint GetExtentMetres(const db51::TMapInfo& info);
void SetExtent(db51::TMapInfo& info, std::int32_t x1, std::int32_t y1, std::int32_t x2,
               std::int32_t y2);
void SetIdentity(db51::TMapInfo& info, std::int32_t modelId, std::int16_t methodId,
                 std::uint8_t modelType);

} // namespace appc
