/*
 * Rebuilds a table that has no index at all. Every row is read into memory field by field, the
 * table is made anew from the given definitions, and the rows are inserted again, matched to the
 * new fields by name. A row the new keys refuse with an integrity error is dropped on its own; any
 * other error stops the rebuild.
 */
#include "restables/TableRebuild.h"

#include <string>
#include <vector>

namespace restables {

namespace {

// A field's value carried over as its own kind.
struct TCell {
    // A null cell is not written back, so that field of the new row is left unset.
    bool Null = true;
    // Holds text, blob and bytes values alike; every other type goes through Number as a double.
    std::string Text;
    double Number = 0;
};

// Bytes values are carried as text too, read with AsString.
bool IsTextField(pdx::TFieldType type) {
    return type == pdx::TFieldType::Alpha || pdx::IsBlobType(type) ||
           type == pdx::TFieldType::Bytes;
}

} // namespace

bool RestoreIndexesByRebuild(pdx::TTable& table, std::span<const pdx::TFieldDefRec> fields,
                             std::span<const pdx::TIndexDefRec> indexes) {
    const bool wasOpen = table.Active();
    if (!wasOpen)
        table.Open();
    // A table with any index is left alone; if it was closed before, it is closed again, but an
    // open one stays open.
    if (!table.IndexDefinitions().empty()) {
        if (!wasOpen)
            table.Close();
        return false;
    }
    // Field names are taken before the rows, so row[i] and names[i] refer to the same old field.
    std::vector<std::string> names;
    for (int i = 0; i < table.FieldCount(); ++i)
        names.push_back(table.Fields(i).FieldName());
    std::vector<std::vector<TCell>> rows;
    for (table.First(); !table.Eof(); table.Next()) {
        std::vector<TCell> row;
        for (int i = 0; i < table.FieldCount(); ++i) {
            pdx::TField field = table.Fields(i);
            TCell cell;
            cell.Null = field.IsNull();
            if (IsTextField(field.DataType()))
                cell.Text = pdx::IsBlobType(field.DataType()) ? field.AsBlob() : field.AsString();
            else
                cell.Number = field.AsFloat();
            row.push_back(std::move(cell));
        }
        rows.push_back(std::move(row));
    }
    // From here the rows live only in memory: making the table anew replaces its files.
    table.Close();

    pdx::CreateTableFromDefs(table, fields, indexes);
    table.Open();
    for (const std::vector<TCell>& row : rows) {
        table.Insert();
        for (std::size_t i = 0; i < names.size(); ++i) {
            // A field the new definition lacks is skipped.
            const int index = table.FindFieldIndex(names[i]);
            if (index < 0 || row[i].Null)
                continue;
            pdx::TField field = table.Fields(index);
            if (pdx::IsBlobType(field.DataType()))
                field.SetAsBlob(row[i].Text);
            else if (IsTextField(field.DataType()))
                field.SetAsString(row[i].Text);
            else
                field.SetAsFloat(row[i].Number);
        }
        try {
            table.Post();
        } catch (const pdx::EDBEngineError& e) {
            // An integrity error, such as a second row with one key, drops only that row.
            if (e.Category() != pdx::ecIntegrity)
                throw;
            table.Cancel();
        }
    }
    table.FlushBuffers();
    table.Close();
    return true;
}

} // namespace restables
