#include "dbup/UpdateTo1025.h"

#include "dbup/MapInfo.h"
#include "dbup/StampVersions.h"

#include <unordered_set>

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
    // as changed already, and one the change wrote is stamped with it.
    std::unordered_set<std::int32_t> changed;
    plan.Work = [&folder, &changed](TTableList& list, std::span<pdx::TTable* const> slots) {
        ForEachModel([&folder, &changed](std::int32_t mapId, std::int32_t) {
            if (InsertMapInfoField(MapInfoFile(folder, mapId)))
                changed.insert(mapId);
        });
        StampVersions(list, *slots[0], {0, 1, 2, 3, 5, 6, 7, 8});
    };
    plan.StampMapInfo = true;
    plan.MapInfoStamped = &changed;
    RunStepFrame(folder, tables, plan);
}

} // namespace dbup50
