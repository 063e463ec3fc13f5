// The step from data version 1012 to 1013: the identity table gains the
// database kind and the archive path.
#pragma once

#include "dbup/Db_upd.h"

#include <filesystem>

namespace dbup50 {

void UpdateTo1013(const std::filesystem::path& folder, TTableList& tables);

} // namespace dbup50
