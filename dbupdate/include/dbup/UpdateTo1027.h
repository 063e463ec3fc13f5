// The step from data version 1026 to 1027: the calculation specification of
// models of methods 258, 259 and 1282 grows from 19 to 125 bytes.
#pragma once

#include "dbup/Db_upd.h"

#include <cstdint>
#include <filesystem>
#include <unordered_set>

namespace dbup50 {

void UpdateTo1027(const std::filesystem::path& folder, TTableList& tables);

// Converts the MAPINFO.DAT of every model of the three methods that has one;
// answers the models whose file it wrote (stamped 1027 with the change).
std::unordered_set<std::int32_t> ConvertSizeCalculations(const std::filesystem::path& folder);

} // namespace dbup50
