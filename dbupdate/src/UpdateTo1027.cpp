#include "dbup/UpdateTo1027.h"

#include "dbup/MapInfo.h"
#include "dbup/StampVersions.h"
#include <plat/Files.h>

namespace dbup50 {

namespace {

constexpr std::int32_t kTargetVersion = 1027;

} // namespace

std::unordered_set<std::int32_t> ConvertSizeCalculations(const std::filesystem::path& folder) {
    std::unordered_set<std::int32_t> converted;
    ForEachModel([&folder, &converted](std::int32_t mapId, std::int32_t methodId) {
        if (!HasSizeCalculation(methodId))
            return;
        // A model without its file is passed over.
        if (const auto file = plat::ResolveExisting(MapInfoFile(folder, mapId));
            file && ConvertSizeCalculationFile(*file))
            converted.insert(mapId);
    });
    return converted;
}

void UpdateTo1027(const std::filesystem::path& folder, TTableList& tables) {
    TStepPlan plan;
    plan.TargetVersion = kTargetVersion;
    plan.NewTables = {NewIdentityTable(kTargetVersion)};
    plan.DroppedTables = {"DBID"};
    // The conversion before the version stamp: a file stamped 1027 counts as
    // converted already, and one the conversion wrote is stamped with it.
    std::unordered_set<std::int32_t> converted;
    plan.Work = [&folder, &converted](TTableList& list, std::span<pdx::TTable* const> slots) {
        converted = ConvertSizeCalculations(folder);
        StampVersions(list, *slots[0], {0, 1, 2, 3, 4, 6, 7, 8});
    };
    plan.StampMapInfo = true;
    plan.MapInfoStamped = &converted;
    RunStepFrame(folder, tables, plan);
}

} // namespace dbup50
