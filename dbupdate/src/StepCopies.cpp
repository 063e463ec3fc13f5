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
