/*
 * Creates the new DBID table from the catalogue layout at a version and fills it with chosen
 * fields of the old DBID's first row. ForEachModel walks MAP and passes each model's id and method
 * to a visitor.
 */
#include "dbup/StampVersions.h"

#include "dbup/Catalogue.h"
#include <pdx/Errors.h>

namespace dbup50 {

TNewTable NewIdentityTable(std::int32_t version) {
    return {"DBID", [version](pdx::TTable& slot) {
                const TTableLayout* layout = LayoutAt("DBID", version);
                pdx::CreateTableFromDefs(slot, layout->Fields, layout->Indexes);
                slot.Open();
            }};
}

void StampVersions(TTableList& tables, pdx::TTable& newDbid, std::initializer_list<int> fields) {
    pdx::TTable* old = FindOpenTable(tables, "DBID");
    if (!old)
        pdx::RaiseEngineError(pdx::errNoSuchFile, "DBID is not open for the update");
    old->First();
    // An empty old DBID raises an error instead of leaving the new table without its row.
    if (old->Eof())
        pdx::RaiseEngineError(pdx::errRecordNotFound, "DBID holds no row");
    newDbid.Append();
    // Fields are copied by position, so each index must name the same field in both tables.
    for (const int field : fields)
        CopyFieldValue(old->Fields(field), newDbid.Fields(field));
    newDbid.Post();
    ProgressTick();
}

void ForEachModel(const std::function<void(std::int32_t mapId, std::int32_t methodId)>& visit) {
    const std::unique_ptr<pdx::TTable> map = OpenMapTable();
    map->Open();
    for (map->First(); !map->Eof(); map->Next()) {
        visit(map->FieldByName("MAPID").AsInteger(), map->FieldByName("METHODID").AsInteger());
        ProgressTick();
    }
}

} // namespace dbup50
