#include "dbup/UpdateTo1022.h"

#include "dbup/Db_UpdUtils.h"
#include "dbup/MapInfo.h"

#include <cstdint>
#include <unordered_set>

namespace dbup50 {

namespace fs = std::filesystem;

namespace {

constexpr std::int32_t kTargetVersion = 1022;

pdx::TTable& OpenTableOf(TTableList& tables, const char* name) {
    pdx::TTable* table = FindOpenTable(tables, name);
    if (!table)
        pdx::RaiseEngineError(pdx::errNoSuchFile,
                              std::string(name) + " is not open for the update");
    return *table;
}

// Every model's file in the 1022 layout (which stamps it), then the version
// of every model's file the change left alone (a foreign tag, or one at
// 1022 already), so that it is treated as the version stamp treats it. A
// model without its file fails the step. The run holds MAP, so its open
// table is walked.
void ExtendModelInformation(const fs::path& projectPath, pdx::TTable& map) {
    std::unordered_set<std::int32_t> extended;
    for (map.First(); !map.Eof(); map.Next()) {
        const std::int32_t mapId = map.FieldByName("MAPID").AsInteger();
        if (ExtendMapInfo1022(MapInfoFile(projectPath, mapId)))
            extended.insert(mapId);
        ProgressTick();
    }
    StampMapInfoFiles(projectPath, map, kTargetVersion, &extended);
}

} // namespace

void UpdateTo1022(const fs::path& projectPath, TTableList& tables) {
    TStepPlan plan;
    plan.TargetVersion = kTargetVersion;
    plan.NewTables = {NewTableAt("DBID", kTargetVersion)};
    plan.DroppedTables = {"DBID"};
    plan.Work = [&projectPath](TTableList& list, std::span<pdx::TTable* const> slots) {
        CarryIdentityRow(OpenTableOf(list, "DBID"), *slots[0], kTargetVersion);
        ExtendModelInformation(projectPath, OpenTableOf(list, "MAP"));
        DeleteUnplacedElements(projectPath);
    };
    RunStepFrame(projectPath, tables, plan);
}

} // namespace dbup50
