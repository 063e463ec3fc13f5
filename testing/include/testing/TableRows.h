// Rows of a project's tables by field name, for the version-update tests:
// the builder's content options and the steps' tests write rows with
// AppendRow and read them back with ReadRows, so a test states the values it
// cares about and leaves every other field null.
#pragma once

#include <pdx/Table.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace testing50 {

// A stored value: an integer field (any integer type, or a logical field as
// 0/1), a float, currency or date-time field, or the text or bytes of a
// string, memo or blob field.
using TCellValue = std::variant<std::int32_t, double, std::string>;

struct TCell {
    const char* Field;
    TCellValue Value;
};

// Appends one row to an open table; fields not named stay null. A field the
// table does not have raises, so a test never writes into the void.
void AppendRow(pdx::TTable& table, std::initializer_list<TCell> cells);
// Sets the named fields of the row an open table is editing or inserting;
// a field the table does not have raises.
void SetFields(pdx::TTable& table, std::initializer_list<TCell> cells);
// Opens folder/tableName, appends each row and closes it.
void AppendRows(const std::filesystem::path& folder, const std::string& tableName,
                const std::vector<std::vector<TCell>>& rows);

// Every row of Folder/TableName in stored order (by its primary key where it
// has one), each as field name -> the engine's text of the value ("" for
// null; blobs and memos as their bytes).
using TRowText = std::map<std::string, std::string>;
std::vector<TRowText> ReadRows(const std::filesystem::path& folder, const std::string& tableName);

} // namespace testing50
