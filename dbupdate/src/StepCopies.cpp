#include "dbup/StepCopies.h"

#include <algorithm>

namespace dbup50 {

TNewTable NewTableNamed(const std::string& catalogueName, const std::string& finalName,
                        std::int32_t version) {
    TNewTable table = NewTableAt(catalogueName, version);
    table.FinalName = finalName;
    return table;
}

void CopyRows(pdx::TTable& oldTable, pdx::TTable& newTable) {
    oldTable.SetIndexName("");
    pdx::TStoredFieldCopy copy(oldTable, newTable,
                               std::min(oldTable.FieldCount(), newTable.FieldCount()));
    for (oldTable.First(); !oldTable.Eof(); oldTable.Next()) {
        newTable.Append();
        CopyRecordFields(copy, oldTable, newTable);
        newTable.Post();
        ProgressTick();
    }
}

void CopyRecordFields(pdx::TStoredFieldCopy& copy, pdx::TTable& source, pdx::TTable& destination) {
    for (int i : copy.Copy())
        CopyFieldValue(source.Fields(i), destination.Fields(i));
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
