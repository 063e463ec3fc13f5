#include "dbup/UpdateTo1015.h"

#include "dbup/Db_UpdUtils.h"

#include <algorithm>

namespace dbup50 {

namespace {

constexpr std::int32_t kTargetVersion = 1015;
constexpr std::int32_t kNoLevel = -25000;
// The detailed tables: three key fields, five levels from position 3 on and
// one more value.
constexpr int kFirstLevel = 3;
constexpr int kLevels = 5;
constexpr int kCopiedFields = 9;

// Copies the rows of the old table name whose five levels all hold a value.
void CopyDetailed(TTableList& tables, const char* name, pdx::TTable& target) {
    pdx::TTable* old = FindOpenTable(tables, name);
    if (!old)
        return;
    old->SetIndexName("");
    for (old->First(); !old->Eof(); old->Next()) {
        bool allLevels = true;
        for (int i = kFirstLevel; i < kFirstLevel + kLevels; ++i)
            allLevels = allLevels && old->Fields(i).AsInteger() != kNoLevel;
        if (allLevels) {
            target.Append();
            for (int i = 0; i < std::min(kCopiedFields, old->FieldCount()); ++i)
                CopyFieldValue(old->Fields(i), target.Fields(i));
            try {
                target.Post();
            } catch (...) {
                target.Cancel();
                throw;
            }
        }
        ProgressTick();
    }
}

} // namespace

void UpdateTo1015(const std::filesystem::path& folder, TTableList& tables) {
    TStepPlan plan;
    plan.TargetVersion = kTargetVersion;
    for (const char* name : {"RESSD", "RESSO", "RESGD", "RESGO"})
        plan.NewTables.push_back(NewTableAt(name, kTargetVersion));
    plan.DroppedTables = {"ALLTRANS", "RESSD", "RESSO", "RESGD", "RESGO"};
    plan.Work = [](TTableList& old, std::span<pdx::TTable* const> slots) {
        CopyDetailed(old, "RESSD", *slots[0]);
        CopyDetailed(old, "RESGD", *slots[2]);
    };
    RunStepFrame(folder, tables, plan);
}

} // namespace dbup50
