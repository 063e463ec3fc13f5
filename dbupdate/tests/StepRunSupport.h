// Runs one version step on a project as the driver does (the lock plan of
// the project's data version locked for exclusive use, the step called on
// those tables, the tables let go afterwards) and checks tables against the
// layout catalogue.
#pragma once

#include <pdx/Table.h>
#include <plat/Files.h>

#include <gtest/gtest.h>

#include <dbup/Catalogue.h>
#include <dbup/Db_upd.h>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace dbup50::testing {

inline void RunStep(const std::filesystem::path& folder, const TStepEntry& step) {
    TZantorDatabase database;
    TRunningUpdate running(database);
    SetProjectPath(database, folder);
    if (!LockTables(database))
        throw std::runtime_error("The lock plan of the project could not be locked");
    step(folder, *database.TableList);
}

// The fields (names and types) and index names of Folder/Name are those of
// the catalogue's layout at Version.
inline void ExpectLayout(const std::filesystem::path& folder, const std::string& name,
                         std::int32_t version, TTableScope scope = TTableScope::Project) {
    const TTableLayout* layout = LayoutAt(name, version, scope);
    ASSERT_NE(layout, nullptr) << name << " at " << version;
    pdx::TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(name);
    table.SetReadOnly(true);
    table.Open();
    ASSERT_EQ(table.FieldCount(), static_cast<int>(layout->Fields.size())) << name;
    for (std::size_t i = 0; i < layout->Fields.size(); ++i) {
        const pdx::TField field = table.Fields(static_cast<int>(i));
        EXPECT_EQ(field.FieldName(), layout->Fields[i].Name) << name;
        EXPECT_EQ(field.DataType(), pdx::FieldDefFromRec(layout->Fields[i]).Type)
            << name << "." << field.FieldName();
    }
    std::vector<std::string> indexes;
    for (const pdx::TIndexDef& index : table.IndexDefinitions())
        indexes.push_back(index.Name + "(" + index.Fields + ")");
    // A Paradox primary index has no name of its own.
    std::vector<std::string> expected;
    for (const pdx::TIndexDefRec& index : layout->Indexes)
        expected.push_back(std::string((index.Options & pdx::ixPrimary) ? "" : index.Name) + "(" +
                           index.Fields + ")");
    EXPECT_EQ(indexes, expected) << name;
}

// Names of the files in Folder (not folders).
inline std::vector<std::string> FileNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const plat::TFileEntry& entry : plat::ListFolder(folder, "*"))
        if (!entry.Directory)
            names.push_back(entry.Name);
    return names;
}

// Whether a table of that name exists in Folder, whatever its case.
inline bool TableFileExists(const std::filesystem::path& folder, const std::string& name) {
    return plat::ResolveExisting(folder / (name + ".DB")).has_value();
}

} // namespace dbup50::testing
