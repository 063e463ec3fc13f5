/*
 * Writes and reads rows of pdx tables by field name. Each cell holds a string, a double or a
 * 32-bit integer, and SetCell converts it by the target field's type. Strings go to byte fields as
 * blobs, doubles to date and time fields as date-times, and integers to logical fields as
 * booleans. ReadRows returns every row as text keyed by field name.
 */
#include "testing/TableRows.h"

#include <pdx/Format.h>

#include <stdexcept>

namespace testing50 {

namespace {

using pdx::TFieldType;

// Blob types and Bytes fields are read and written as raw byte strings, not as text.
bool HoldsBytes(TFieldType type) {
    return pdx::IsBlobType(type) || type == TFieldType::Bytes;
}

void SetCell(pdx::TField field, const TCellValue& value) {
    const pdx::TFieldType type = field.DataType();
    if (const auto* text = std::get_if<std::string>(&value)) {
        if (HoldsBytes(type))
            field.SetAsBlob(*text);
        else
            field.SetAsString(*text);
    } else if (const auto* number = std::get_if<double>(&value)) {
        if (type == TFieldType::Timestamp || type == TFieldType::Date || type == TFieldType::Time)
            field.SetAsDateTime(*number);
        else
            field.SetAsFloat(*number);
    } else {
        const std::int32_t integer = std::get<std::int32_t>(value);
        // Any nonzero integer becomes true.
        if (type == TFieldType::Logical)
            field.SetAsBoolean(integer != 0);
        else
            field.SetAsInteger(integer);
    }
}

template <typename Cells> void SetCells(pdx::TTable& table, const Cells& cells) {
    for (const TCell& cell : cells) {
        // A field name the table lacks cancels the pending append or edit before throwing, so the
        // half-filled row is not posted.
        if (table.FindFieldIndex(cell.Field) < 0) {
            table.Cancel();
            throw std::invalid_argument("Table " + table.TableName() + " has no field " +
                                        cell.Field);
        }
        SetCell(table.FieldByName(cell.Field), cell.Value);
    }
}

template <typename Cells> void AppendCells(pdx::TTable& table, const Cells& cells) {
    table.Append();
    SetCells(table, cells);
    table.Post();
}

} // namespace

void AppendRow(pdx::TTable& table, std::initializer_list<TCell> cells) {
    AppendCells(table, cells);
}

void SetFields(pdx::TTable& table, std::initializer_list<TCell> cells) {
    SetCells(table, cells);
}

void AppendRows(const std::filesystem::path& folder, const std::string& tableName,
                const std::vector<std::vector<TCell>>& rows) {
    pdx::TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(tableName);
    table.Open();
    for (const std::vector<TCell>& row : rows)
        AppendCells(table, row);
    table.Close();
}

std::vector<TRowText> ReadRows(const std::filesystem::path& folder, const std::string& tableName) {
    pdx::TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(tableName);
    // Opened read-only, since rows are only read here.
    table.SetReadOnly(true);
    table.Open();
    std::vector<TRowText> rows;
    for (table.First(); !table.Eof(); table.Next()) {
        TRowText& row = rows.emplace_back();
        for (int i = 0; i < table.FieldCount(); ++i) {
            const pdx::TField field = table.Fields(i);
            // A null field reads as an empty string, so null and an empty value give the same
            // text.
            if (field.IsNull())
                row[field.FieldName()] = "";
            else
                row[field.FieldName()] =
                    HoldsBytes(field.DataType()) ? field.AsBlob() : field.AsString();
        }
    }
    return rows;
}

} // namespace testing50
