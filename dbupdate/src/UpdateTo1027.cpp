#include "dbup/UpdateTo1027.h"

#include "dbup/MapInfo.h"
#include "dbup/StampVersions.h"
#include <plat/Files.h>

namespace dbup50 {

namespace {

constexpr std::int32_t kTargetVersion = 1027;

} // namespace

void ConvertSizeCalculations(const std::filesystem::path& folder) {
    ForEachModel([&folder](std::int32_t mapId, std::int32_t methodId) {
        if (!HasSizeCalculation(methodId))
            return;
        // A model without its file is passed over.
        if (const auto file = plat::ResolveExisting(MapInfoFile(folder, mapId)))
            ConvertSizeCalculationFile(*file);
    });
}

void UpdateTo1027(const std::filesystem::path& folder, TTableList& tables) {
    TStepPlan plan;
    plan.TargetVersion = kTargetVersion;
    plan.NewTables = {NewIdentityTable(kTargetVersion)};
    plan.DroppedTables = {"DBID"};
    // The conversion before the version stamp: a file stamped 1027 counts as
    // converted already.
    plan.Work = [&folder](TTableList& list, std::span<pdx::TTable* const> slots) {
        ConvertSizeCalculations(folder);
        StampVersions(list, *slots[0], {0, 1, 2, 3, 4, 6, 7, 8});
    };
    plan.StampMapInfo = true;
    RunStepFrame(folder, tables, plan);
}

} // namespace dbup50
