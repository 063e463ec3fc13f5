#include "dbup/StepCopies.h"

#include "dbup/Catalogue.h"

namespace dbup50 {

TNewTable CatalogueSlot(const std::string& finalName, const std::string& catalogueName,
                        std::int32_t version) {
    const TTableLayout* layout = LayoutAt(catalogueName, version);
    if (!layout)
        throw plat::Exception("No layout of table " + catalogueName + " at data version " +
                              std::to_string(version));
    return {finalName, [layout](pdx::TTable& slot) {
                pdx::CreateTableFromDefs(slot, layout->Fields, layout->Indexes);
                slot.Open();
            }};
}

void CopyRows(pdx::TTable& oldTable, pdx::TTable& newTable) {
    oldTable.SetIndexName("");
    const int fields = std::min(oldTable.FieldCount(), newTable.FieldCount());
    for (oldTable.First(); !oldTable.Eof(); oldTable.Next()) {
        newTable.Append();
        for (int i = 0; i < fields; ++i)
            CopyFieldValue(oldTable.Fields(i), newTable.Fields(i));
        newTable.Post();
        ProgressTick();
    }
}

pdx::TTable& RequireTable(TTableList& tables, const std::string& name) {
    pdx::TTable* table = FindOpenTable(tables, name);
    if (!table)
        pdx::RaiseEngineError(pdx::errNoSuchFile, "Table " + name + " is not open for the update");
    if (!table->Active())
        table->Open();
    return *table;
}

} // namespace dbup50
