// Scaffolding of the version-update tests: projects whose tables are only
// what the driver opens (an identity table at a chosen data version and one
// small table per name), a status line that records what it was asked, and
// a running update on a folder.
#pragma once

#include <contracts/program/StatusLineIntf.h>
#include <dbup/Db_upd.h>
#include <pdx/Table.h>
#include <pdx/TableDefs.h>
#include <qarn/DataVersions.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace dbup50::testing {

// The identity table of folder with one row at version (the 1021 layout, in
// which DBVRS is field 4 as in every layout).
inline void WriteIdentity(const std::filesystem::path& folder, std::int32_t version) {
    static constexpr pdx::TFieldDefRec kFields[] = {
        {0, "NAME", pdx::ftString, 45, true},      {1, "CREADATE", pdx::ftDateTime, 0, false},
        {2, "CREABY", pdx::ftString, 10, false},   {3, "DBSRT", pdx::ftString, 4, false},
        {4, "DBVRS", pdx::ftInteger, 0, false},    {5, "EMPTY", pdx::ftInteger, 0, false},
        {6, "DBASEID", pdx::ftInteger, 0, false},  {7, "DBTYPE", pdx::ftInteger, 0, false},
        {8, "ARCHIVE", pdx::ftString, 255, false},
    };
    pdx::TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName("DBID");
    pdx::CreateTableFromDefs(table, kFields, {});
    table.Open();
    table.Append();
    table.FieldByName("NAME").SetAsString("Old project");
    table.FieldByName("DBVRS").SetAsInteger(version);
    table.Post();
    table.Close();
}

inline std::int32_t ReadVersion(const std::filesystem::path& folder) {
    pdx::TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName("DBID");
    table.Open();
    table.First();
    return table.FieldByName("DBVRS").AsInteger();
}

// A keyed table of two fields with as many rows as rows says.
inline void WriteSmallTable(const std::filesystem::path& folder, const std::string& name,
                            int rows = 1) {
    static constexpr pdx::TFieldDefRec kFields[] = {{0, "ID", pdx::ftInteger, 0, true},
                                                    {1, "TEXT", pdx::ftString, 20, false}};
    static constexpr pdx::TIndexDefRec kIndexes[] = {{"ID", "ID", pdx::ixPrimary | pdx::ixUnique}};
    pdx::TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(name);
    pdx::CreateTableFromDefs(table, kFields, kIndexes);
    table.Open();
    for (int i = 1; i <= rows; ++i) {
        table.Append();
        table.Fields(0).SetAsInteger(i);
        table.Fields(1).SetAsString(name + " " + std::to_string(i));
        table.Post();
    }
    table.Close();
}

// A project at version with every table that the lock plans of version and
// of each later version name, the ones in missing left out.
inline void WritePlanProject(const std::filesystem::path& folder, std::int32_t version,
                             const std::vector<std::string>& missing = {}) {
    WriteIdentity(folder, version);
    std::set<std::string> tables;
    for (std::int32_t v = version; v < qarn::kLastDataVersion50; ++v)
        tables.insert(LockPlanTables(v).begin(), LockPlanTables(v).end());
    for (const std::string& name : tables)
        if (std::find(missing.begin(), missing.end(), name) == missing.end())
            WriteSmallTable(folder, name);
}

// A status line that keeps every text it is given.
class TRecordingStatusLine : public morvane::v50::TStatusLineIntf {
public:
    std::int32_t BeginProgress(const std::string& caption, std::int32_t max, bool busy) override {
        Calls.push_back("Begin " + caption + " " + std::to_string(max) + (busy ? " busy" : ""));
        return 7;
    }
    bool StepProgress(std::int32_t, std::int32_t) override { return true; }
    bool EndProgress(std::int32_t handle) override {
        Calls.push_back("End " + std::to_string(handle));
        return true;
    }
    bool SetText(std::int32_t handle, const std::string& text) override {
        Calls.push_back("Text " + std::to_string(handle) + " " + text);
        return true;
    }
    void GetText(std::string& text) override { text = "before"; }
    void ShowText(const std::string&) override {}
    std::int32_t RestartProgress(const std::string&, std::int32_t, bool) override { return 0; }

    std::vector<std::string> Calls;
};

} // namespace dbup50::testing
