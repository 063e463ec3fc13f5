// The step from data version 1019 to 1020: every grid point takes the group
// of its grid, and the results of each model in which a point moved are
// deleted. MAPELM is copied whole into a new table with its six indexes.
#pragma once

#include "dbup/Db_upd.h"

#include <filesystem>

namespace dbup50 {

void UpdateTo1020(const std::filesystem::path& projectPath, TTableList& tables);

} // namespace dbup50
