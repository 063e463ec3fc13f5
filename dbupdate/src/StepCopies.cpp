/*
 * Helpers for the step copies. Rows are copied by field position, and fields are copied one by
 * one, blobs apart from other values. Field types are checked or paired by position. RequireTable
 * returns a table from the list, opens it if it is inactive, and raises an error if it is missing.
 */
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
    // Only the leading fields both tables have are copied: an old table with 12 fields and a new
    // one with 10 copy fields 0 to 9.
    CopyRowsByPosition(oldTable, newTable, std::min(oldTable.FieldCount(), newTable.FieldCount()));
}

void CopyRowsByPosition(pdx::TTable& source, pdx::TTable& destination, int count) {
    CopyRowsWhere(
        source, destination, count, [](const std::uint8_t*) { return true; },
        [] { ProgressTick(); });
}

void CopyRecordFields(pdx::TStoredFieldCopy& copy, pdx::TTable& source, pdx::TTable& destination) {
    for (int i : copy.Copy()) {
        // What the copy answers has no stored bytes to go over: a blob goes
        // straight to the blob copy (most are empty), the rest by value.
        const pdx::TField from = source.Fields(i);
        if (pdx::IsBlobType(from.DataType()))
            CopyBlobValue(from, destination.Fields(i));
        else
            CopyFieldValue(from, destination.Fields(i));
    }
}

bool HasIntegerFields(const pdx::TTable& table, std::size_t count) {
    const std::vector<pdx::TFieldDesc>& fields = table.Header().Fields;
    // A count larger than the field list gives false instead of reading out of range, and a count
    // of zero gives true.
    return count <= fields.size() &&
           std::all_of(fields.begin(), fields.begin() + static_cast<std::ptrdiff_t>(count),
                       [](const pdx::TFieldDesc& field) {
                           return field.Type == pdx::TFieldType::Short ||
                                  field.Type == pdx::TFieldType::Long ||
                                  field.Type == pdx::TFieldType::AutoInc;
                       });
}

std::vector<pdx::TRowAppend::TPair> SameTypePairs(const pdx::TTable& source,
                                                  const pdx::TTable& destination, int count) {
    std::vector<pdx::TRowAppend::TPair> pairs;
    // Only positions whose types match are paired, each with itself. A position whose types differ
    // is skipped, not converted.
    for (int i = 0; i < count; ++i)
        if (source.Header().Fields[static_cast<std::size_t>(i)].Type ==
            destination.Header().Fields[static_cast<std::size_t>(i)].Type)
            pairs.push_back({i, i});
    return pairs;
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
