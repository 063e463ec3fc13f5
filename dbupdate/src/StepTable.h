// The steps built into the library, by source version.
#pragma once

#include "dbup/Db_upd.h"

#include <map>

namespace dbup50 {

std::map<std::int32_t, TStepEntry> BuiltInSteps();

} // namespace dbup50
