#include "dbup/UpdateTo1013.h"

#include "dbup/Db_UpdUtils.h"

namespace dbup50 {

namespace {

constexpr std::int32_t kTargetVersion = 1013;
constexpr std::int32_t kOrdinaryProject = 1;
constexpr int kCarriedFields = 7; // NAME to DBASEID, by position

// The identity row: its first seven fields where the types agree, an
// ordinary project without archive, at the step's data version (the new
// table is renamed into place last of all).
void CopyIdentity(TTableList& tables, pdx::TTable& identity) {
    pdx::TTable* old = FindOpenTable(tables, "DBID");
    if (!old)
        return;
    old->First();
    identity.Append();
    for (int i = 0; i < kCarriedFields; ++i)
        CopyFieldValue(old->Fields(i), identity.Fields(i));
    identity.FieldByName("DBVRS").SetAsInteger(kTargetVersion);
    identity.FieldByName("DBTYPE").SetAsInteger(kOrdinaryProject);
    identity.FieldByName("ARCHIVE").SetAsString("");
    try {
        identity.Post();
    } catch (...) {
        identity.Cancel();
        throw;
    }
    ProgressTick();
}

} // namespace

void UpdateTo1013(const std::filesystem::path& folder, TTableList& tables) {
    TStepPlan plan;
    plan.TargetVersion = kTargetVersion;
    plan.NewTables.push_back(NewTableAt("DBID", kTargetVersion));
    plan.DroppedTables = {"DBID"};
    plan.Work = [](TTableList& old, std::span<pdx::TTable* const> slots) {
        CopyIdentity(old, *slots[0]);
    };
    RunStepFrame(folder, tables, plan);
}

} // namespace dbup50
