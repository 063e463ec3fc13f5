// A 5.0 project folder made for the project-object tests: its identity table
// with a chosen data version and project type, in a folder of its own.
#pragma once

#include <ScratchDir.h>
#include <db50/PdxTools.h>
#include <pdx/Table.h>
#include <plat/Files.h>
#include <schemas50/Schemas.h>

#include <filesystem>
#include <string>

namespace db50::testing {

// Writes the identity table of folder with one record.
inline void WriteIdentity(const std::filesystem::path& folder, std::int32_t version,
                          std::int32_t type, const std::string& name = "Old project") {
    pdx::TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName("DBID");
    CreateTableFromSchema(table, SchemaOf("DBID"));
    table.Open();
    table.Append();
    table.FieldByName("NAME").SetAsString(name);
    table.FieldByName("DBSRT").SetAsString("ZT01");
    table.FieldByName("DBVRS").SetAsInteger(version);
    table.FieldByName("DBASEID").SetAsInteger(4711);
    table.FieldByName("DBTYPE").SetAsInteger(type);
    table.Post();
    table.Close();
}

// Sets the data version and project type in the identity table of folder.
inline void PatchIdentity(const std::filesystem::path& folder, std::int32_t version,
                          std::int32_t type) {
    pdx::TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName("DBID");
    table.Open();
    table.First();
    table.Edit();
    table.FieldByName("DBVRS").SetAsInteger(version);
    table.FieldByName("DBTYPE").SetAsInteger(type);
    table.Post();
    table.Close();
}

// A fresh folder below the test program's scratch folder, which is removed
// when the program ends.
inline std::filesystem::path NewFolder(const std::string& name) {
    static const TScratchDir scratch("db50-project-tests");
    static int counter = 0;
    const std::filesystem::path folder = scratch / (name + "-" + std::to_string(++counter));
    std::filesystem::create_directories(folder);
    return folder;
}

} // namespace db50::testing
