// The step from data version 1016 to 1017: every model gets a folder of its
// own with its MAPINFO.DAT and its result tables, and MAP keeps ten columns.
//
// The project-level result tables that the step to 1016 made (TRANS, RESSD,
// RESSO, RESGD, RESGO) belong to the lock plan of 1016, so this step, which
// moves the TRANS rows into the model folders, drops them: nothing reads them
// from 1017 on. Import data or a calculation specification of a model that
// cannot be read, which MAPINFO.DAT goes without, is noted in the run log.
#pragma once

#include "dbup/Db_upd.h"

#include <filesystem>
#include <vector>

namespace dbup50 {

// What the step made in the model folders, so that a failure takes it away.
struct TModelFolderLog {
    std::vector<std::filesystem::path> Created; // folders the step made
    std::vector<std::filesystem::path> Reused;  // folders that were there
};

void UpdateTo1017(const std::filesystem::path& folder, TTableList& tables);

// Copies the ten kept columns of every row of the old MAP into newMap.
void CopyMapRows(TTableList& tables, pdx::TTable& newMap);
// One folder per row of the old MAP with its MAPINFO.DAT and its five result
// tables; the rows of the project's TRANS (when tables holds it) of the model
// move into its TRANS.
void CreateModelFolders(const std::filesystem::path& folder, TTableList& tables,
                        TModelFolderLog& log);
// Removes the folders the step made and, from folders that were there, the
// files it wrote into them.
void RemoveModelFolders(const TModelFolderLog& log);

} // namespace dbup50
