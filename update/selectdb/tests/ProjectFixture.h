// Small project folders for the dialog's tests, written by the table engine:
// an identity table "DBID.DB" with the 5.0 layout and a chosen data version,
// and an open-project register with a number of sessions.
#pragma once

#include "pdx/Table.h"

#include <filesystem>
#include <string>
#include <vector>

namespace selectdb_test {

// Writes as many rows as records says to the table name of folder; the first
// integer field holds value, each further one 1000 more, text fields "ZT01".
inline void WriteTable(const std::filesystem::path& folder, const std::string& name,
                       const std::vector<pdx::TFieldDef>& fields, int records, int value) {
    std::filesystem::create_directories(folder);
    pdx::TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(name);
    table.FieldDefs() = fields;
    table.CreateTable();
    table.Open();
    for (int r = 0; r < records; ++r) {
        table.Append();
        int integers = 0;
        for (int f = 0; f < table.FieldCount(); ++f) {
            if (fields[f].Type == pdx::TFieldType::Long)
                table.Fields(f).SetAsInteger(value + 1000 * integers++);
            else if (fields[f].Type == pdx::TFieldType::Alpha)
                table.Fields(f).SetAsString("ZT01");
            else if (fields[f].Type == pdx::TFieldType::Timestamp)
                table.Fields(f).SetAsDateTime(45000.5);
        }
        table.Post();
    }
    table.Close();
}

// A 5.0 identity table in folder whose data version is version.
inline void WriteIdentityTable(const std::filesystem::path& folder, int version, int records = 1) {
    using pdx::TFieldType;
    WriteTable(folder, "DBID.DB",
               {{"NAME", TFieldType::Alpha, 45, true},
                {"CREADATE", TFieldType::Timestamp},
                {"CREABY", TFieldType::Alpha, 10},
                {"DBSRT", TFieldType::Alpha, 4},
                {"DBVRS", TFieldType::Long},
                {"EMPTY", TFieldType::Long},
                {"DBASEID", TFieldType::Long},
                {"DBTYPE", TFieldType::Long},
                {"ARCHIVE", TFieldType::Alpha, 255}},
               records, version);
}

// An open-project register holding as many sessions as sessions says.
inline void WriteOpenRegister(const std::filesystem::path& folder, int sessions) {
    using pdx::TFieldType;
    WriteTable(folder, "OPENDB.DB",
               {{"USERNAME", TFieldType::Alpha, 10, true},
                {"MACHINE", TFieldType::Alpha, 10, true},
                {"DATETIME", TFieldType::Timestamp, 0, true},
                {"PATH", TFieldType::Alpha, 255, true}},
               sessions, 0);
}

} // namespace selectdb_test
