// The step from data version 1024 to 1025: every MAPINFO.DAT gets a 32-bit
// field at offset 381; DBID is rebuilt.
#pragma once

#include "dbup/Db_upd.h"

#include <filesystem>

namespace dbup50 {

void UpdateTo1025(const std::filesystem::path& folder, TTableList& tables);

} // namespace dbup50
