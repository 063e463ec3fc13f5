// The working copy of a compressed project and the project name of a folder
// read without opening the project.
#include "db50/Opd_Pdx.h"
#include "db50/WorkDb.h"

#include <pdx/Errors.h>
#include <pdx/Table.h>

namespace db50 {

namespace fs = std::filesystem;

bool ReadProjectNameAt(const fs::path& Folder, std::string& Name) {
    Name.clear();
    try {
        pdx::TTable table;
        table.SetDatabaseName(Folder);
        table.SetTableName("DBID");
        table.Open();
        const bool one = table.RecordCount() == 1;
        if (one) {
            table.First();
            Name = table.FieldByName("NAME").AsString();
        }
        table.Close();
        return one;
    } catch (const pdx::EDBEngineError& error) {
        if (error.Category() == pdx::ecOSError)
            return false;
        throw;
    }
}

bool TZtWorkDatabase::ReadProjectName(const fs::path& DatabaseName, std::string& Name) {
    LastError = 0;
    return ReadProjectNameAt(DatabaseName, Name);
}

bool TZtWorkDatabase::CopyDatabaseInfo(TZtWorkDatabase& Owner, const fs::path& Folder) {
    try {
        Connect(Folder);
        struct TDisconnect {
            TZtWorkDatabase& Db;
            ~TDisconnect() { Db.Disconnect(); }
        } disconnect{*this};
        TOpenDBTable openDb(this);
        IdTable->SetProjectKind(ptTemporary);
        IdTable->CopyIdentity(*Owner.GetIdTable());
        openDb.OpenTable();
        openDb.EmptyTable();
        openDb.CloseTable();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace db50
