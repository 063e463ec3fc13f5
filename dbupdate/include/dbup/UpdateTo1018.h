// The step from data version 1017 to 1018: the node height of PNT becomes a
// 32-bit integer.
#pragma once

#include "dbup/Db_upd.h"

#include <filesystem>

namespace dbup50 {

void UpdateTo1018(const std::filesystem::path& folder, TTableList& tables);

} // namespace dbup50
