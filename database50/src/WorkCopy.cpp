// The working copy of a compressed project and the project name of a folder
// read without opening the project.
#include "db50/Opd_Pdx.h"
#include "db50/WorkDb.h"
#include <pdx/Errors.h>
#include <pdx/Table.h>
#include <plat/ScopeExit.h>

namespace db50 {

namespace fs = std::filesystem;

// The name is read only when DBID holds exactly one record; any other count returns false and
// leaves name empty. Engine errors of the OS category also give false, while every other engine
// error is thrown on.
bool ReadProjectNameAt(const fs::path& folder, std::string& name) {
    name.clear();
    try {
        pdx::TTable table;
        table.SetDatabaseName(folder);
        table.SetTableName("DBID");
        table.Open();
        const bool one = table.RecordCount() == 1;
        if (one) {
            table.First();
            name = table.FieldByName("NAME").AsString();
        }
        table.Close();
        return one;
    } catch (const pdx::EDBEngineError& error) {
        if (error.Category() == pdx::ecOSError)
            return false;
        throw;
    }
}

bool TZtWorkDatabase::ReadProjectName(const fs::path& databaseName, std::string& name) {
    // Cleared so GetLastError reads 0 after this call, whatever it returns.
    lastError_ = 0;
    return ReadProjectNameAt(databaseName, name);
}

bool TZtWorkDatabase::CopyDatabaseInfo(TZtWorkDatabase& owner, const fs::path& folder) {
    // Once connected, the object disconnects on every way out; any std::exception, Connect's
    // included, turns into false.
    try {
        Connect(folder);
        const auto disconnect = plat::OnScopeExit([this] { Disconnect(); });
        TOpenDBTable openDb(this);
        // The copied identity is marked temporary before the owner's identity is copied in, and
        // the open-project register is then emptied.
        idTable_->SetProjectKind(ptTemporary);
        idTable_->CopyIdentity(*owner.GetIdTable());
        openDb.OpenTable();
        openDb.EmptyTable();
        openDb.CloseTable();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace db50
