// The step from data version 1013 to 1014: the road blocks of method 514 and
// the calculation specifications of method 513 grow, and measurements leave
// their model and carry third-octave bands.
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
