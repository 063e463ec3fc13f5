// The step from data version 1022 to 1023: the identity table rebuilt,
// element placements without a type or geometry removed, and the kid
// numbering of the models checked; when it is found broken every kid is
// numbered again and the result files of the project are deleted. The test
// walks each model on its own key range of MAPELM (measured by
// bench/dbupdate).
#pragma once

#include "dbup/Db_upd.h"
#include <pdx/Table.h>

#include <filesystem>

namespace dbup50 {

void UpdateTo1023(const std::filesystem::path& projectPath, TTableList& tables);

// True when a MAP row that is no model has a LASTKID, or a model has a
// MAPELM row with kids but no first kid id, or a first kid id beyond the
// model's last one. Opens both tables and leaves them closed.
bool NeedsKidRenumbering(pdx::TTable& mapTable, pdx::TTable& elmTable);

// The MAPELM clean-up, the test and, when it answers true, the renumbering
// of every kid per model and the deletion of the result files.
void RepairKidNumbers(const std::filesystem::path& projectPath);

} // namespace dbup50
