// What the 5.0 records take from outside the library: the default periods of
// the 5.0 element definitions and the module's identity.
#pragma once

#include "db50/GenInfo.h"

#include <string>

namespace db50 {

// Fills Periods with the default periods of the calculation method MethodId.
void FillDefaultPeriods(TPeriodInfo& periods, int methodId);

// The "made with" stamp of this module: its product short form and version.
std::string ModuleCreatedWith();

} // namespace db50
