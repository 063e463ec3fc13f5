// The step from data version 1021 to 1022: the identity table rebuilt, every
// model-information file given the 19 bytes of model settings of the 1022
// layout, and the element placements without a type or a geometry removed.
#pragma once

#include "dbup/Db_upd.h"

#include <filesystem>

namespace dbup50 {

void UpdateTo1022(const std::filesystem::path& projectPath, TTableList& tables);

} // namespace dbup50
