#include "dbup/UpdateTo1023.h"

#include "dbup/Db_UpdUtils.h"
#include "dbup/dirreader.h"
#include <plat/ScopeExit.h>

#include <system_error>
#include <unordered_map>

namespace dbup50 {

namespace fs = std::filesystem;

namespace {

constexpr std::int32_t kTargetVersion = 1023;
constexpr std::int32_t kModelType = 2;

// Any row of the open MAPELM in model mapId whose kid numbering cannot hold.
// The kid fields of MAPELM rows, each named once for a walk.
struct TKidFields {
    pdx::TFieldRef FirstKid{"FIRSTKID"};
    pdx::TFieldRef KidCount{"KIDCNT"};
};

// The model's rows are read where the table holds them, in one scan that
// stops at the first broken row.
bool HasBrokenKids(pdx::TTable& elmTable, TKidFields& kids, std::int32_t mapId,
                   std::int32_t lastKid) {
    elmTable.SetRange({mapId}, {mapId});
    const std::vector<pdx::TFieldDesc>& fields = elmTable.Header().Fields;
    const pdx::TFieldDesc& firstKidField =
        fields[static_cast<std::size_t>(kids.FirstKid.In(elmTable).Index())];
    const pdx::TFieldDesc& kidCountField =
        fields[static_cast<std::size_t>(kids.KidCount.In(elmTable).Index())];
    bool broken = false;
    if (!elmTable.Eof())
        elmTable.Scan([&](const std::uint8_t* record) {
            const std::int32_t firstKid = pdx::FieldInteger(firstKidField, record);
            broken = (pdx::FieldInteger(kidCountField, record) > 0 && firstKid == 0) ||
                     firstKid < lastKid;
            ProgressTick();
            return !broken;
        });
    elmTable.CancelRange();
    return broken;
}

// Every kid numbered again per model in key order: the first kid id of a
// row follows the kids of the model's rows before it, and LASTKID is minus
// the model's total.
void RenumberKids(pdx::TTable& mapTable, pdx::TTable& elmTable) {
    std::unordered_map<std::int32_t, std::int32_t> totals;
    TKidFields kidFields;
    pdx::TFieldRef elmMapId("MAPID");
    elmTable.Open();
    {
        const auto closing = plat::OnScopeExit([&elmTable] { elmTable.Close(); });
        for (elmTable.First(); !elmTable.Eof(); elmTable.Next()) {
            const std::int32_t kids = kidFields.KidCount.In(elmTable).AsInteger();
            if (kids == 0)
                continue;
            std::int32_t& total = totals[elmMapId.In(elmTable).AsInteger()];
            total += kids;
            elmTable.Edit();
            kidFields.FirstKid.In(elmTable).SetAsInteger(-(total - kids + 1));
            elmTable.Post();
            ProgressTick();
        }
    }
    mapTable.Open();
    const auto closing = plat::OnScopeExit([&mapTable] { mapTable.Close(); });
    for (mapTable.First(); !mapTable.Eof(); mapTable.Next()) {
        const auto total = totals.find(mapTable.FieldByName("MAPID").AsInteger());
        mapTable.Edit();
        mapTable.FieldByName("LASTKID").SetAsInteger(total == totals.end() ? 0 : -total->second);
        mapTable.Post();
    }
}

// Files beginning with "res" or "trans" in the project folder and in each
// folder directly below it, and the ".bgr" files of those folders.
void DeleteResultFiles(const fs::path& projectPath) {
    std::error_code ignored;
    TDirectoryReader reader;
    reader.ReadFolder(projectPath);
    for (const char* prefix : {"res", "trans"})
        for (const fs::path& file : reader.GetFilesByPrefix(prefix))
            fs::remove(file, ignored);
    for (const fs::path& folder : std::vector<fs::path>(reader.Folders())) {
        TDirectoryReader sub;
        sub.ReadFolder(folder);
        for (const char* prefix : {"res", "trans"})
            for (const fs::path& file : sub.GetFilesByPrefix(prefix))
                fs::remove(file, ignored);
        for (const fs::path& file : sub.GetFilesByExt(".bgr"))
            fs::remove(file, ignored);
    }
}

} // namespace

bool NeedsKidRenumbering(pdx::TTable& mapTable, pdx::TTable& elmTable) {
    mapTable.Open();
    const auto closingMap = plat::OnScopeExit([&mapTable] { mapTable.Close(); });
    elmTable.Open();
    const auto closingElm = plat::OnScopeExit([&elmTable] { elmTable.Close(); });
    TKidFields kids;
    for (mapTable.First(); !mapTable.Eof(); mapTable.Next()) {
        const std::int32_t lastKid = mapTable.FieldByName("LASTKID").AsInteger();
        if (mapTable.FieldByName("MAPTYPE").AsInteger() != kModelType) {
            if (lastKid != 0)
                return true;
        } else if (HasBrokenKids(elmTable, kids, mapTable.FieldByName("MAPID").AsInteger(),
                                 lastKid)) {
            return true;
        }
    }
    return false;
}

void RepairKidNumbers(const fs::path& projectPath) {
    DeleteUnplacedElements(projectPath);
    auto mapTable = OpenExclusiveTable("MAP");
    auto elmTable = OpenExclusiveTable("MAPELM");
    if (!NeedsKidRenumbering(*mapTable, *elmTable))
        return;
    RenumberKids(*mapTable, *elmTable);
    DeleteResultFiles(projectPath);
}

void UpdateTo1023(const fs::path& projectPath, TTableList& tables) {
    TStepPlan plan;
    plan.TargetVersion = kTargetVersion;
    plan.NewTables = {NewTableAt("DBID", kTargetVersion)};
    plan.DroppedTables = {"DBID"};
    plan.StampMapInfo = true;
    plan.Work = [&projectPath](TTableList& list, std::span<pdx::TTable* const> slots) {
        pdx::TTable* dbid = FindOpenTable(list, "DBID");
        if (!dbid)
            pdx::RaiseEngineError(pdx::errNoSuchFile, "DBID is not open for the update");
        CarryIdentityRow(*dbid, *slots[0], kTargetVersion);
        RepairKidNumbers(projectPath);
    };
    RunStepFrame(projectPath, tables, plan);
}

} // namespace dbup50
