// The step from data version 1023 to 1024: every geometry gets its height
// definition, 1 for the geometries of slope edges and 3 for all others.
#pragma once

#include "dbup/Db_upd.h"

#include <filesystem>

namespace dbup50 {

void UpdateTo1024(const std::filesystem::path& folder, TTableList& tables);

// Copies the old GEO into newGeo with ZDEF set.
void ConvertGeometries1024(const std::filesystem::path& folder, TTableList& tables,
                           pdx::TTable& newGeo);

} // namespace dbup50
