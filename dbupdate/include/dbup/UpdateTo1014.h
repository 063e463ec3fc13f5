// The step from data version 1013 to 1014: the road blocks of method 514 and
// the calculation specifications of method 513 grow, and measurements leave
// their model and carry third-octave bands.
//
// The road block of method 514 is written in its aligned 1144-byte form:
// fields at 0, 4, 8, 9, 10 (0), 16, 20, 24, 32, 40, the five tables of 24
// doubles at 48, four tables of four doubles at 1008 and a byte at 1136.
// Stored without alignment the same fields lie at 0, 4, 8, 9, 10, 11, 15,
// 19, 20, 28, the five tables at 36, the four at 996 and the byte at 1124;
// the step to 1031 reads both forms (dbup/UpdateTo1031.h).
#pragma once

#include "dbup/Db_upd.h"

#include <filesystem>
#include <string>

namespace dbup50 {

void UpdateTo1014(const std::filesystem::path& folder, TTableList& tables);

// The 1144-byte road block of method 514 from the old one (its first 1008
// bytes; missing bytes count as 0).
std::string NewRoadBlock(const std::string& oldBlock);
// The 120-byte calculation specification of method 513 from the old one.
std::string NewSpecification513(const std::string& oldBlock);

} // namespace dbup50
