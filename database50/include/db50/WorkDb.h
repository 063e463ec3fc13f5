// The working core of a 5.0 project object: the connection to one project
// folder, the project lock, the identity queries, and opening and closing the
// project with its open-project and open-model registers and its tables.
//
// The table objects come from a table factory (TProjectTablesFactory), by
// default the library's Paradox tables; without one, opening a valid project
// and creating one raise ETablesUnavailable.
#pragma once

#include "db50/Id_Pdx.h"
#include "db50/ProjectLock.h"
#include "db50/ProjectTables.h"

#include <db50/DbIntf.h>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <plat/Exceptions.h>
#include <string>
#include <vector>

namespace db50 {

// The description in the identity table of Folder: True only when the table
// holds exactly one record. A folder or table that is not there answers
// False; other engine errors propagate.
bool ReadProjectNameAt(const std::filesystem::path& Folder, std::string& Name);

class ETablesUnavailable : public plat::Exception {
public:
    using plat::Exception::Exception;
};

class TZtWorkDatabase : public TDataTypesbaseInterface {
public:
    explicit TZtWorkDatabase(std::string Name);
    ~TZtWorkDatabase() override;
    TZtWorkDatabase(const TZtWorkDatabase&) = delete;
    TZtWorkDatabase& operator=(const TZtWorkDatabase&) = delete;

    // Connects to Path with a new identity table on it.
    void Connect(const std::filesystem::path& Path) override;
    // The identity table and the table objects go with the connection.
    void Disconnect() override;
    void Release() override;
    void RegisterTable(pdx::TTable* Table) override;
    bool Open(const std::filesystem::path& Path) override;
    void Close() override;

    TCtlTableInterface* GetCtlTable() override;
    TElmTableInterface* GetElmTable() override;
    TGrpTableInterface* GetGrpTable() override;
    TMapTableInterface* GetMapTable() override;
    TMesTableInterface* GetMesTable() override;
    TMapMethodTableInterface* GetMapMethodTable() override;
    TOpenMapTableInterface* GetOpenMapTable() override;

    void GetDescription(std::string& Text) override;
    std::int32_t GetDatabaseId() override;
    std::int32_t GetDatabaseVersion() override;
    std::int32_t GetDatabaseType() override;
    void ResetLastError() override;
    bool CreateNewDatabase(const std::filesystem::path& Path,
                           const std::string& Description) override;
    bool Compress(const std::filesystem::path& Path) override;
    void ImportDatabase() override;
    void ExportDatabase(std::int32_t Value) override;
    void Repair() override;
    void FlushTables() override;
    bool InstallDemoProject(const std::filesystem::path& ZipFile,
                            std::filesystem::path& Folder) override;
    bool SelectOpen(const std::filesystem::path& Folder) override;
    bool SelectRepair(const std::filesystem::path& Folder) override;

    bool IsModelFree(std::int32_t MapId, std::int32_t Mode) override;
    bool OpenModel(std::int32_t MapId, std::int32_t Mode) override;
    bool CloseModel(std::int32_t MapId) override;
    bool ReleaseModel(std::int32_t MapId, std::int32_t Mode) override;
    std::int32_t AddModel(TMapInfo* MapInfo) override;
    std::int32_t CopyModel(std::int32_t MapId, bool CopyResults) override;
    bool CopyModels(qarn::TLongIntListCom* Ids, bool CopyResults) override;
    bool MoveModel(std::int32_t MapId, std::int32_t ParentId) override;
    bool MoveModels(qarn::TLongIntListCom* Ids, std::int32_t ParentId) override;
    bool DeleteModel(std::int32_t MapId) override;
    bool DeleteModels(qarn::TLongIntListCom* Ids) override;
    bool IsModelOpen(std::int32_t MapId) override;
    std::uint8_t GetLastError() override;

    // The project lock: held by one program at a time.
    virtual bool LockDatabase();
    virtual void UnlockDatabase();
    // Whether another program holds the project lock (tried and given back).
    virtual bool IsDatabaseInUse();
    virtual bool VerifyAndRepair(const std::filesystem::path& Path);
    // Makes this object the working copy of Owner's compressed project,
    // unpacked in Folder: the copy's identity becomes a temporary copy of
    // Owner's project and its open-project register is emptied. The folder is
    // left disconnected; False when any step failed.
    virtual bool CopyDatabaseInfo(TZtWorkDatabase& Owner, const std::filesystem::path& Folder);
    // The description in the identity table of DatabaseName (a project
    // folder) without opening the project; False, Name empty, when there is
    // no identity table of one record.
    bool ReadProjectName(const std::filesystem::path& DatabaseName, std::string& Name);

    bool HoldsLock() const { return LockConnection.Held(); }
    // Where the verify-and-repair run writes its lines; without it, non-empty
    // lines go to the library's status line.
    std::function<void(const std::string&)> OnLog;
    void Log(const std::string& Text);
    // The identity table of the connected folder; null while disconnected.
    TIdTable* GetIdTable() { return IdTable.get(); }

    // Makes the table objects of every project object of the library (by
    // default the library's Paradox tables); answers the factory before.
    static TProjectTablesFactory SetTablesFactory(TProjectTablesFactory Factory);
    // Runs verify and repair on a project whose tables the engine reported
    // damaged while opening; True when the repair succeeded and the open may
    // be tried again. By default the verify-and-repair dialog (mode 1);
    // without one the damage ends the open. Answers the one before.
    static std::function<bool(TZtWorkDatabase&)>
    SetAutomaticRepair(std::function<bool(TZtWorkDatabase&)> Repair);

    // Checks the kid ids of every model of the tree (top entries, their
    // folders, their models) and repairs a model whose ids disagree; stops
    // at the first model that cannot be checked. True when all were checked.
    bool CheckModels();
    // Creates the tables of a new project in the connected folder and leaves
    // them open.
    void CreateProjectTables(const std::string& Description);

    // How often this session has the model open through OpenModel.
    int ModelOpenCount(std::int32_t MapId) const;
    // The table operations that fail a model operation set its error code.
    void SetLastError(std::uint8_t Code) { LastError = Code; }

protected:
    // Raises ETablesUnavailable naming Operation.
    [[noreturn]] void Unavailable(const char* Operation) const;
    // Close without removing this session from the open-project register.
    void CloseKeepingRegistration();
    // The table objects of the open project; raises when it is not open.
    TProjectTables& Tables() const;
    void MakeTables();
    void OpenTables();
    void CloseTables();

    std::uint8_t LastError = 0;
    bool UnregisterOnClose = true;

private:
    // Steps of Open once the project is registered: the tables made, opened
    // and wired, and this session's model locks removed from the register.
    void OpenProjectTables();
    bool RepairAfterDamage();
    bool MapKnown(std::int32_t MapId);
    bool CheckModel(std::int32_t MapId);
    // Gives back this session's shared or exclusive lock of the model.
    void ReleaseOwnLock(std::int32_t MapId);
    void RemoveOwnSessionLocks();
    // Opens the model in every per-model table, in order, while each answers
    // True; on failure closes it in all of them again.
    bool OpenModelTables(std::int32_t MapId, int Mode);
    void CloseModelTables(std::int32_t MapId);
    // Runs a copy, move or delete of models and takes over its error code.
    template <typename F> auto WithModelOperations(const char* Operation, F Run);

    TProjectLock LockConnection;
    std::unique_ptr<TIdTable> IdTable;
    std::vector<pdx::TTable*> RegisteredTables;
    std::unique_ptr<TProjectTables> ProjectTables;
    // Model id -> how often this session opened it.
    std::map<std::int32_t, int> OpenModels;
};

// Shows the verify-and-repair dialog for Database in Mode (1: a project that
// failed to open, in ProjectPath; 2: the open project, on request) and answers
// whether the repair succeeded.
bool RunRepairDialog(TZtWorkDatabase& Database, int Mode, const std::filesystem::path& ProjectPath);

} // namespace db50
