/*
 * Rebuilds PNT to raise a project to version 1018. RunStepFrame gets a plan whose one new table is
 * created from PNT's 1018 layout and opened. The plan's work copies each old PNT row into it as
 * six integers. The old PNT is listed for dropping, and MAPINFO gets the new version stamp.
 */
#include "dbup/UpdateTo1018.h"

#include "dbup/Catalogue.h"
#include "dbup/Db_UpdUtils.h"
#include "dbup/StepCopies.h"

namespace dbup50 {

namespace {

constexpr std::int32_t kTargetVersion = 1018;

// Every node into newPnt, its six columns as integers.
void CopyPoints(TTableList& tables, pdx::TTable& newPnt) {
    // Without an open old PNT the new table stays empty.
    pdx::TTable* old = FindOpenTable(tables, "PNT");
    if (!old)
        return;
    CopyIntegerRows<6>(
        *old, newPnt, [](std::array<std::int32_t, 6>&) {}, [] { ProgressTick(); });
}

} // namespace

void UpdateTo1018(const std::filesystem::path& folder, TTableList& tables) {
    TStepPlan plan;
    plan.TargetVersion = kTargetVersion;
    plan.NewTables = {{"PNT", [](pdx::TTable& slot) {
                           const TTableLayout* layout = LayoutAt("PNT", kTargetVersion);
                           pdx::CreateTableFromDefs(slot, layout->Fields, layout->Indexes);
                           slot.Open();
                       }}};
    plan.DroppedTables = {"PNT"};
    plan.Work = [](TTableList& list, std::span<pdx::TTable* const> slots) {
        // slots[0] is the table built by the single NewTables entry above.
        CopyPoints(list, *slots[0]);
    };
    // MAPINFO.DAT keeps its 1017 layout; only its version changes.
    plan.StampMapInfo = true;
    RunStepFrame(folder, tables, plan);
}

} // namespace dbup50
