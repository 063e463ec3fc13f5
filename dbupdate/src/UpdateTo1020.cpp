#include "dbup/UpdateTo1020.h"

#include "dbup/Db_UpdUtils.h"
#include <psql/Query.h>

#include <map>
#include <set>
#include <utility>

namespace dbup50 {

namespace fs = std::filesystem;

namespace {

constexpr std::int32_t kTargetVersion = 1020;
constexpr std::int16_t kGridPointType = 900;

// The group of every grid (type 800), by its element id and model.
std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t>
ReadGridGroups(const fs::path& projectPath) {
    std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> groups;
    const auto mapElm = OpenBeside(projectPath, "MAPELM");
    const pdx::TFieldDesc& elmId = IntegerField(*mapElm, "ELMID");
    const pdx::TFieldDesc& mapId = IntegerField(*mapElm, "MAPID");
    const pdx::TFieldDesc& groupId = IntegerField(*mapElm, "GROUPID");
    // In key order: the first row of an element and model gives its group;
    // a blank field reads 0.
    ScanWhere(*mapElm, IntegerField(*mapElm, "ELMTYPE"), {800}, [&](const std::uint8_t* record) {
        std::int32_t elm = 0, map = 0, group = 0;
        StoredInteger(elmId, record, elm);
        StoredInteger(mapId, record, map);
        StoredInteger(groupId, record, group);
        groups.try_emplace({elm, map}, group);
        ProgressTick();
    });
    return groups;
}

// Copies the old MAPELM into the new one and moves each grid point into
// its grid's group; a model whose point moved loses its results once.
void RegroupGridPoints(const fs::path& projectPath, TTableList& tables, pdx::TTable& newMapElm) {
    const auto gridGroups = ReadGridGroups(projectPath);
    pdx::TTable* old = FindOpenTable(tables, "MAPELM");
    if (!old)
        pdx::RaiseEngineError(pdx::errNoSuchFile, "MAPELM is not open for the update");
    old->First();
    psql::TBatchMove(*old, newMapElm, psql::TBatchMode::Append).Execute();

    std::set<std::int32_t> cleanedModels;
    pdx::TFieldRef type("ELMTYPE"), model("MAPID"), compId("COMPID"), groupId("GROUPID");
    for (newMapElm.First(); !newMapElm.Eof(); newMapElm.Next()) {
        if (type.In(newMapElm).AsInteger() == kGridPointType) {
            const std::int32_t mapId = model.In(newMapElm).AsInteger();
            const auto grid = gridGroups.find({compId.In(newMapElm).AsInteger(), mapId});
            if (grid != gridGroups.end() && grid->second != groupId.In(newMapElm).AsInteger()) {
                newMapElm.Edit();
                groupId.In(newMapElm).SetAsInteger(grid->second);
                newMapElm.Post();
                if (cleanedModels.insert(mapId).second)
                    DeleteModelResults(projectPath, mapId);
            }
        }
        ProgressTick();
    }
}

} // namespace

void UpdateTo1020(const fs::path& projectPath, TTableList& tables) {
    TStepPlan plan;
    plan.TargetVersion = kTargetVersion;
    plan.NewTables = {NewTableAt("MAPELM", kTargetVersion)};
    plan.DroppedTables = {"MAPELM"};
    plan.StampMapInfo = true;
    plan.Work = [&projectPath](TTableList& list, std::span<pdx::TTable* const> slots) {
        RegroupGridPoints(projectPath, list, *slots[0]);
    };
    RunStepFrame(projectPath, tables, plan);
}

} // namespace dbup50
