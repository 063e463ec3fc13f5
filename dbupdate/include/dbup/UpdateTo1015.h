// The step from data version 1014 to 1015: the project-level result tables
// are made anew, with the detailed results whose levels all hold a value.
#pragma once

#include "dbup/Db_upd.h"

#include <filesystem>

namespace dbup50 {

void UpdateTo1015(const std::filesystem::path& folder, TTableList& tables);

} // namespace dbup50
