#include "dbup/UpdateTo1025.h"

#include "dbup/MapInfo.h"
#include "dbup/StampVersions.h"

namespace dbup50 {

namespace {

constexpr std::int32_t kTargetVersion = 1025;

} // namespace

void UpdateTo1025(const std::filesystem::path& folder, TTableList& tables) {
    TStepPlan plan;
    plan.TargetVersion = kTargetVersion;
    plan.NewTables = {NewIdentityTable(kTargetVersion)};
    plan.DroppedTables = {"DBID"};
    // The layout changes before the version stamp: a file stamped 1025 counts
    // as changed already.
    plan.Work = [&folder](TTableList& list, std::span<pdx::TTable* const> slots) {
        ForEachModel([&folder](std::int32_t mapId, std::int32_t) {
            InsertMapInfoField(MapInfoFile(folder, mapId));
        });
        StampVersions(list, *slots[0], {0, 1, 2, 3, 5, 6, 7, 8});
    };
    plan.StampMapInfo = true;
    RunStepFrame(folder, tables, plan);
}

} // namespace dbup50
