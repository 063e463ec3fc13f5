// The working core of a 5.0 project object: the connection to one project
// folder, the project lock, the identity queries, and opening and closing the
// project with its open-project and open-model registers and its tables.
//
// The table objects come from a table factory (TProjectTablesFactory), by
// default the library's Paradox tables; without one, opening a valid project
// and creating one raise ETablesUnavailable.
//
// Open keeps an existing OPENMAP (other sessions' locks) and removes only
// this session's shared and exclusive rows; a failed OpenModel is neither
// counted nor left locked; the model check after an update skips a model
// another session holds.
#pragma once

#include "db50/DatabaseObject.h"
#include "db50/Id_Pdx.h"
#include "db50/ProjectLock.h"
#include "db50/ProjectTables.h"
#include <contracts/db50/DbIntf.h>
#include <plat/Exceptions.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace db50 {

// The description in the identity table of folder: True only when the table
// holds exactly one record. A folder or table that is not there answers
// False; other engine errors propagate.
bool ReadProjectNameAt(const std::filesystem::path& folder, std::string& name);

class ETablesUnavailable : public plat::Exception {
public:
    using plat::Exception::Exception;
};

class TZtWorkDatabase : public TDatabaseObject<TDataTypesbaseInterface> {
public:
    explicit TZtWorkDatabase(std::string name);
    ~TZtWorkDatabase() override;
    TZtWorkDatabase(const TZtWorkDatabase&) = delete;
    TZtWorkDatabase& operator=(const TZtWorkDatabase&) = delete;

    // Connects to path with a new identity table on it.
    void Connect(const std::filesystem::path& path) override;
    // The identity table and the table objects go with the connection.
    void Disconnect() override;
    void Release() override;
    void RegisterTable(pdx::TTable* table) override;
    bool Open(const std::filesystem::path& path) override;
    void Close() override;

    TCtlTableInterface* GetCtlTable() override;
    TElmTableInterface* GetElmTable() override;
    TGrpTableInterface* GetGrpTable() override;
    TMapTableInterface* GetMapTable() override;
    TMesTableInterface* GetMesTable() override;
    TMapMethodTableInterface* GetMapMethodTable() override;
    TOpenMapTableInterface* GetOpenMapTable() override;

    void GetDescription(std::string& text) override;
    std::int32_t GetDatabaseId() override;
    std::int32_t GetDatabaseVersion() override;
    std::int32_t GetDatabaseType() override;
    void ResetLastError() override;
    bool CreateNewDatabase(const std::filesystem::path& path,
                           const std::string& description) override;
    bool Compress(const std::filesystem::path& path) override;
    void ImportDatabase() override;
    void ExportDatabase(std::int32_t value) override;
    void Repair() override;
    void FlushTables() override;
    bool InstallDemoProject(const std::filesystem::path& zipFile,
                            std::filesystem::path& folder) override;
    bool SelectOpen(const std::filesystem::path& folder) override;
    bool SelectRepair(const std::filesystem::path& folder) override;

    bool IsModelFree(std::int32_t mapId, std::int32_t mode) override;
    bool OpenModel(std::int32_t mapId, std::int32_t mode) override;
    bool CloseModel(std::int32_t mapId) override;
    bool ReleaseModel(std::int32_t mapId, std::int32_t mode) override;
    std::int32_t AddModel(TMapInfo* mapInfo) override;
    std::int32_t CopyModel(std::int32_t mapId, bool copyResults) override;
    bool CopyModels(qarn::TLongIntListCom* ids, bool copyResults) override;
    bool MoveModel(std::int32_t mapId, std::int32_t parentId) override;
    bool MoveModels(qarn::TLongIntListCom* ids, std::int32_t parentId) override;
    bool DeleteModel(std::int32_t mapId) override;
    bool DeleteModels(qarn::TLongIntListCom* ids) override;
    bool IsModelOpen(std::int32_t mapId) override;
    std::uint8_t GetLastError() override;

    // The project lock: held by one program at a time.
    virtual bool LockDatabase();
    virtual void UnlockDatabase();
    // Whether another program holds the project lock (tried and given back).
    virtual bool IsDatabaseInUse();
    virtual bool VerifyAndRepair(const std::filesystem::path& path);
    // Makes this object the working copy of owner's compressed project,
    // unpacked in folder: the copy's identity becomes a temporary copy of
    // owner's project and its open-project register is emptied. The folder is
    // left disconnected; False when any step failed.
    virtual bool CopyDatabaseInfo(TZtWorkDatabase& owner, const std::filesystem::path& folder);
    // The description in the identity table of databaseName (a project
    // folder) without opening the project; False, name empty, when there is
    // no identity table of one record.
    bool ReadProjectName(const std::filesystem::path& databaseName, std::string& name);

    bool HoldsLock() const { return lockConnection_.Held(); }
    // Where the verify-and-repair run writes its lines; without it, non-empty
    // lines go to the library's status line.
    std::function<void(const std::string&)> OnLog;
    void Log(const std::string& text);
    // The identity table of the connected folder; null while disconnected.
    TIdTable* GetIdTable() { return idTable_.get(); }

    // Makes the table objects of every project object of the library (by
    // default the library's Paradox tables); answers the factory before.
    static TProjectTablesFactory SetTablesFactory(TProjectTablesFactory factory);
    // Runs verify and repair on a project whose tables the engine reported
    // damaged while opening; True when the repair succeeded and the open may
    // be tried again. By default the verify-and-repair dialog (mode 1);
    // without one the damage ends the open. Answers the one before.
    static std::function<bool(TZtWorkDatabase&)>
    SetAutomaticRepair(std::function<bool(TZtWorkDatabase&)> repair);

    // Checks the kid ids of every model of the tree (top entries, their
    // folders, their models) and repairs a model whose ids disagree; stops
    // at the first model that cannot be checked. True when all were checked.
    bool CheckModels();
    // Creates the tables of a new project in the connected folder and leaves
    // them open.
    void CreateProjectTables(const std::string& description);

    // How often this session has the model open through OpenModel.
    int ModelOpenCount(std::int32_t mapId) const;
    // The table operations that fail a model operation set its error code.
    void SetLastError(std::uint8_t code) { lastError_ = code; }

protected:
    // Raises ETablesUnavailable naming operation.
    [[noreturn]] void Unavailable(const char* operation) const;
    // Close without removing this session from the open-project register.
    void CloseKeepingRegistration();
    // The table objects of the open project; raises when it is not open.
    TProjectTables& Tables() const;
    void MakeTables();
    void OpenTables();
    void CloseTables();

    std::uint8_t lastError_ = 0;
    bool unregisterOnClose_ = true;

private:
    // Steps of Open once the project is registered: the tables made, opened
    // and wired, and this session's model locks removed from the register.
    void OpenProjectTables();
    bool RepairAfterDamage();
    bool MapKnown(std::int32_t mapId);
    bool CheckModel(std::int32_t mapId);
    // Gives back this session's shared or exclusive lock of the model.
    void ReleaseOwnLock(std::int32_t mapId);
    void RemoveOwnSessionLocks();
    // Opens the model in every per-model table, in order, while each answers
    // True; on failure closes it in all of them again.
    bool OpenModelTables(std::int32_t mapId, int mode);
    void CloseModelTables(std::int32_t mapId);
    // Runs a copy, move or delete of models and takes over its error code.
    template <typename F> auto WithModelOperations(const char* operation, F run);

    TProjectLock lockConnection_;
    std::unique_ptr<TIdTable> idTable_;
    std::vector<pdx::TTable*> registeredTables_;
    std::unique_ptr<TProjectTables> projectTables_;
    // Model id -> how often this session opened it.
    std::map<std::int32_t, int> openModels_;
};

// Shows the verify-and-repair dialog for database in mode (1: a project that
// failed to open, in projectPath; 2: the open project, on request) and answers
// whether the repair succeeded.
bool RunRepairDialog(TZtWorkDatabase& database, int mode, const std::filesystem::path& projectPath);

} // namespace db50
