/*
 * Working database object for a 5.0 project. It connects to a folder, builds its project tables
 * through a replaceable factory, and keeps in openModels_ a count of the models this session has
 * open. Open connects, turns away locked or compressed projects, registers the session in the
 * open-project register and then opens the tables; when the engine reports table damage and the
 * repair hook succeeds, it builds fresh tables and tries again. Models are opened and closed
 * through a register of model locks shared between sessions together with the per-session count.
 * Close removes this session's locks, closes the tables, unregisters the session unless
 * CloseKeepingRegistration says otherwise, and always disconnects.
 */
#include "db50/WorkDb.h"

#include "contracts/db50/Mes_Intf.h"
#include "db50/Ctl_Pdx.h"
#include "db50/Db50Library.h"
#include "db50/Elm_Pdx.h"
#include "db50/Grp_Pdx.h"
#include "db50/Map_Pdx.h"
#include "db50/ModelOps.h"
#include "db50/PdxProjectTables.h"
#include "db50/RepairRun.h"
#include <contracts/db50/GenInfo.h>
#include <pdx/Table.h>
#include <plat/ScopeExit.h>
#include <qarn/L_Busy.h>
#include <qarn/L_Identity.h>
#include <qarn/L_MsgDlg.h>
#include <repair/ParadoxRepair.h>
#include <repair/RepairForm.h>

#include <utility>

namespace db50 {

namespace fs = std::filesystem;

TZtWorkDatabase::TZtWorkDatabase(std::string name) : TDatabaseObject(std::move(name)) {}

TZtWorkDatabase::~TZtWorkDatabase() = default;

// --- connection ----------------------------------------------------------------

void TZtWorkDatabase::Connect(const fs::path& path) {
    TDatabaseObject::Connect(path);
    // Each connection gets its own identity table, built only after the base class has connected.
    idTable_ = std::make_unique<TIdTable>(this);
}

void TZtWorkDatabase::Disconnect() {
    // Per-connection state is dropped before the base class disconnects, so a later Connect starts
    // with no registered tables and no open-model counts.
    idTable_.reset();
    registeredTables_.clear();
    // The table objects go with the connection, and with them every model
    // this session had open.
    projectTables_.reset();
    openModels_.clear();
    TDatabaseObject::Disconnect();
}

void TZtWorkDatabase::Release() {
    // The object deletes itself: it must have been made with new and must not be touched after
    // this call.
    delete this;
}

void TZtWorkDatabase::RegisterTable(pdx::TTable* table) {
    // Only pointers are kept; Close and Disconnect clear the list, and VerifyAndRepair reads the
    // table names from it.
    registeredTables_.push_back(table);
}

// --- table factory ---------------------------------------------------------------

namespace {

TProjectTablesFactory& TablesFactory() {
    // A function-local static, so the default factory exists on first use; SetTablesFactory swaps
    // it.
    static TProjectTablesFactory factory = MakePdxProjectTables;
    return factory;
}

// The project as the verify-and-repair dialog drives it.
class TRepairTarget : public repair::TRepairDatabase {
public:
    explicit TRepairTarget(TZtWorkDatabase& database) : database_(database) {}
    // Log lines of the repair run go to the database's OnLog, which RunRepairDialog clears once
    // the dialog is done.
    void SetOnLog(repair::TLogEvent onLog) override { database_.OnLog = std::move(onLog); }
    bool VerifyAndRepair(const std::string& projectPath) override {
        return database_.VerifyAndRepair(projectPath);
    }

private:
    TZtWorkDatabase& database_;
};

// The verify-and-repair dialog for a project that failed to open.
bool ShowAutomaticRepair(TZtWorkDatabase& database) {
    return RunRepairDialog(database, 1, database.ProjectPath());
}

std::function<bool(TZtWorkDatabase&)>& AutomaticRepair() {
    // Replaceable through SetAutomaticRepair; an empty function makes table damage on open a plain
    // failure.
    static std::function<bool(TZtWorkDatabase&)> repair = ShowAutomaticRepair;
    return repair;
}

// Engine errors that mean a damaged table: integrity or data-corrupt
// category, or an index out of date.
bool IsTableDamage(const pdx::EDBEngineError& error) {
    return error.Category() == 0x26 || error.Category() == 0x23 || error.ErrorCode() == 0x2F02;
}

} // namespace

bool RunRepairDialog(TZtWorkDatabase& database, int mode, const fs::path& projectPath) {
    TRepairTarget target(database);
    const bool repaired = repair::ShowRepairDialog(target, mode, projectPath.string());
    // Cleared after the dialog so later Log calls go back to the status line.
    database.OnLog = nullptr;
    return repaired;
}

TProjectTablesFactory TZtWorkDatabase::SetTablesFactory(TProjectTablesFactory factory) {
    // The previous factory is returned so a caller can put it back; an empty factory makes
    // MakeTables throw ETablesUnavailable.
    return std::exchange(TablesFactory(), std::move(factory));
}

std::function<bool(TZtWorkDatabase&)>
TZtWorkDatabase::SetAutomaticRepair(std::function<bool(TZtWorkDatabase&)> repair) {
    return std::exchange(AutomaticRepair(), std::move(repair));
}

void TZtWorkDatabase::Unavailable(const char* operation) const {
    // Always throws, so callers go on as if this call does not return.
    throw ETablesUnavailable(std::string("The 5.0 project tables are not available: ") + operation +
                             " cannot be carried out.");
}

void TZtWorkDatabase::MakeTables() {
    // The old tables are dropped before the factory runs, so a factory that throws leaves
    // projectTables_ empty.
    projectTables_.reset();
    if (!TablesFactory())
        Unavailable("the project cannot be opened");
    projectTables_ = TablesFactory()(*this);
}

TProjectTables& TZtWorkDatabase::Tables() const {
    // Model methods go through here, so they throw before Open or after Close instead of using
    // null tables.
    if (!projectTables_)
        throw plat::Exception("No 5.0 project is open.");
    return *projectTables_;
}

void TZtWorkDatabase::OpenTables() {
    // Does nothing while disconnected or before MakeTables.
    if (!IsConnected() || !projectTables_)
        return;
    qarn::TBusyGuard busy;
    TProjectTables& tables = *projectTables_;
    tables.CtlTable->OpenTable();
    tables.ElmTable->OpenTable();
    tables.GrpTable->OpenTable();
    tables.MapTable->OpenTable();
    tables.MesTable->OpenTable();
    tables.MapMethodTable->OpenTable();
}

void TZtWorkDatabase::CloseTables() {
    if (!IsConnected() || !projectTables_)
        return;
    qarn::TBusyGuard busy;
    // Pending writes are flushed before any table is closed.
    FlushTables();
    TProjectTables& tables = *projectTables_;
    tables.MapTable->CloseTable();
    tables.ElmTable->CloseTable();
    tables.GrpTable->CloseTable();
    tables.CtlTable->CloseTable();
    tables.MesTable->CloseTable();
    tables.MapMethodTable->CloseTable();
}

// --- open and close ------------------------------------------------------------

bool TZtWorkDatabase::Open(const fs::path& path) {
    lastError_ = 0;
    // An empty path returns false with nothing connected.
    if (path.empty())
        return false;
    // Lock files of the original engine ("PDOXUSRS.LCK", "PARADOX.LCK") are
    // left alone: this engine does not use them, and a lock file is never
    // deleted under a process that may hold it.
    qarn::TBusyGuard busy;
    // An existing connection is reused, and the path is not looked at again.
    if (!IsConnected())
        Connect(path);
    // IsDatabaseInUse takes the project lock and gives it straight back; failing to take it means
    // another process holds the project.
    if (IsDatabaseInUse()) {
        qarn::MessageStr("3|Open Project|OK||Project is locked by another user.");
        CloseKeepingRegistration();
        return false;
    }
    // An invalid identity leaves the connection for the caller to close.
    if (!idTable_->IsValid())
        return false;
    // A compressed project is not opened by this object; the connection is closed without touching
    // the register.
    if (idTable_->GetDatabaseType() == ptCompressed) {
        CloseKeepingRegistration();
        return false;
    }

    // The tables are built before registering because the open-project register is one of them.
    MakeTables();
    TOpenDbRegister& openDb = projectTables_->OpenDb();
    openDb.OpenTable();
    bool registered = false;
    {
        // The register is closed when the scope ends, also when RegisterSession throws, before the
        // result is looked at.
        const auto closeRegister = plat::OnScopeExit([&openDb] { openDb.CloseTable(); });
        fs::path folder;
        GetProjectPath(folder);
        registered = openDb.RegisterSession(folder);
    }
    if (!registered) {
        CloseKeepingRegistration();
        return false;
    }

    // The first pass uses the tables made above, and each later pass builds fresh ones. Example:
    // damage, a successful repair, then a clean open returns true on the second pass; damage with
    // a declined repair, or any other error, closes the project (unregistering this session) and
    // returns false.
    for (bool first = true;; first = false) {
        try {
            if (!first)
                MakeTables();
            OpenProjectTables();
            return true;
        } catch (const pdx::EDBEngineError& error) {
            if (IsTableDamage(error) && RepairAfterDamage())
                continue;
            Close();
            return false;
        } catch (const std::exception&) {
            Close();
            return false;
        }
    }
}

void TZtWorkDatabase::OpenProjectTables() {
    // The register is kept when it exists: other sessions may hold locks in
    // it. Only this session's shared and exclusive locks are removed below.
    projectTables_->OpenModels().EnsureTable();
    OpenTables();
    // Tables are wired only after they are open, and this session's old model locks are removed
    // last.
    projectTables_->WireTables();
    RemoveOwnSessionLocks();
}

bool TZtWorkDatabase::RepairAfterDamage() {
    // Without a repair hook, damage is treated like any other failure.
    if (!AutomaticRepair())
        return false;
    // The repair dialog asks the user: no busy cursor while it shows.
    const qarn::TBusyLifted lifted;
    // The guard lifts the busy cursor only while the hook runs.
    return AutomaticRepair()(*this);
}

void TZtWorkDatabase::RemoveOwnSessionLocks() {
    // Any failure while clearing locks is swallowed so Open and Close carry on.
    try {
        TOpenModelRegister& openModels = projectTables_->OpenModels();
        openModels.Table().OpenTable();
        const qarn::TIdentity& identity = qarn::Identity();
        openModels.RemoveSessionLocks(identity.UserName, identity.ComputerName);
        openModels.Table().CloseTable();
    } catch (const std::exception&) {
        // Locks left behind are removed at the next open or close.
    }
}

void TZtWorkDatabase::CloseKeepingRegistration() {
    // The flag is set back right after Close, so only this call skips unregistering.
    unregisterOnClose_ = false;
    Close();
    unregisterOnClose_ = true;
}

void TZtWorkDatabase::Close() {
    lastError_ = 0;
    if (!IsConnected())
        return;
    qarn::TBusyGuard busy;
    // Disconnect runs on every way out, including the early return when no tables were built.
    const auto disconnect = plat::OnScopeExit([this] { Disconnect(); });
    registeredTables_.clear();
    // Without tables there are no locks to remove and no register to update.
    if (!projectTables_)
        return;
    RemoveOwnSessionLocks();
    TProjectTables& tables = *projectTables_;
    // Table pointers may be null here and are skipped.
    for (TZtTableAbstract* table : {static_cast<TZtTableAbstract*>(tables.MapTable),
                                    static_cast<TZtTableAbstract*>(tables.ElmTable),
                                    static_cast<TZtTableAbstract*>(tables.GrpTable),
                                    static_cast<TZtTableAbstract*>(tables.CtlTable),
                                    static_cast<TZtTableAbstract*>(tables.MesTable),
                                    static_cast<TZtTableAbstract*>(tables.MapMethodTable)})
        if (table)
            table->CloseTable();
    try {
        TOpenDbRegister& openDb = tables.OpenDb();
        openDb.OpenTable();
        // False only during CloseKeepingRegistration, which Open uses on paths where this session
        // was never registered.
        if (unregisterOnClose_)
            openDb.UnregisterSession();
        openDb.CloseTable();
    } catch (const std::exception&) {
        // The register keeps a stale row; the next open of this user replaces it.
    }
}

// --- tables ----------------------------------------------------------------------

TCtlTableInterface* TZtWorkDatabase::GetCtlTable() {
    // Each getter returns null until MakeTables has built the tables.
    return projectTables_ ? projectTables_->CtlTable : nullptr;
}
TElmTableInterface* TZtWorkDatabase::GetElmTable() {
    return projectTables_ ? projectTables_->ElmTable : nullptr;
}
TGrpTableInterface* TZtWorkDatabase::GetGrpTable() {
    return projectTables_ ? projectTables_->GrpTable : nullptr;
}
TMapTableInterface* TZtWorkDatabase::GetMapTable() {
    return projectTables_ ? projectTables_->MapTable : nullptr;
}
TMesTableInterface* TZtWorkDatabase::GetMesTable() {
    return projectTables_ ? projectTables_->MesTable : nullptr;
}
TMapMethodTableInterface* TZtWorkDatabase::GetMapMethodTable() {
    return projectTables_ ? projectTables_->MapMethodTable : nullptr;
}
TOpenMapTableInterface* TZtWorkDatabase::GetOpenMapTable() {
    return projectTables_ ? &projectTables_->OpenModels().Table() : nullptr;
}

void TZtWorkDatabase::FlushTables() {
    if (!projectTables_)
        return;
    TProjectTables& tables = *projectTables_;
    // Unlike the close loop, the flush also covers the open-model register table.
    for (TZtTableAbstract* table : {static_cast<TZtTableAbstract*>(tables.CtlTable),
                                    static_cast<TZtTableAbstract*>(tables.ElmTable),
                                    static_cast<TZtTableAbstract*>(tables.GrpTable),
                                    static_cast<TZtTableAbstract*>(tables.MapTable),
                                    static_cast<TZtTableAbstract*>(tables.MesTable),
                                    static_cast<TZtTableAbstract*>(tables.MapMethodTable),
                                    static_cast<TZtTableAbstract*>(&tables.OpenModels().Table())})
        if (table)
            table->FlushTable();
}

// --- identity --------------------------------------------------------------------

void TZtWorkDatabase::GetDescription(std::string& text) {
    lastError_ = 0;
    text.clear();
    if (idTable_)
        idTable_->GetName(text);
    // Shows a placeholder when there is no identity or its name is empty.
    if (text.empty())
        text = "[no project]";
}

std::int32_t TZtWorkDatabase::GetDatabaseId() {
    lastError_ = 0;
    return idTable_ ? idTable_->GetDatabaseId() : 0;
}

std::int32_t TZtWorkDatabase::GetDatabaseVersion() {
    lastError_ = 0;
    return idTable_ ? idTable_->GetDatabaseVersion() : 0;
}

std::int32_t TZtWorkDatabase::GetDatabaseType() {
    lastError_ = 0;
    // Without an identity the type reads as 1, while id and version read as 0.
    return idTable_ ? idTable_->GetDatabaseType() : 1;
}

void TZtWorkDatabase::ResetLastError() {
    lastError_ = 0;
}

std::uint8_t TZtWorkDatabase::GetLastError() {
    return lastError_;
}

// --- what only the project object does ------------------------------------------

bool TZtWorkDatabase::CreateNewDatabase(const fs::path&, const std::string&) {
    // Project-level operations do nothing on this object; the bool ones answer false.
    return false;
}
bool TZtWorkDatabase::Compress(const fs::path&) {
    return false;
}
void TZtWorkDatabase::ImportDatabase() {}
void TZtWorkDatabase::ExportDatabase(std::int32_t) {}
void TZtWorkDatabase::Repair() {}
bool TZtWorkDatabase::SelectOpen(const fs::path&) {
    return false;
}
bool TZtWorkDatabase::SelectRepair(const fs::path&) {
    return false;
}

// --- models ------------------------------------------------------------------------

int TZtWorkDatabase::ModelOpenCount(std::int32_t mapId) const {
    const auto found = openModels_.find(mapId);
    // 0 for a model this session has not counted.
    return found == openModels_.end() ? 0 : found->second;
}

bool TZtWorkDatabase::MapKnown(std::int32_t mapId) {
    bool found = false;
    // found tells whether the map exists; any info returned is released at once.
    TMapInfo* info = Tables().MapTable->GetMapInfo(mapId, found);
    if (info)
        info->Release();
    return found;
}

bool TZtWorkDatabase::IsModelFree(std::int32_t mapId, std::int32_t mode) {
    lastError_ = 0;
    TProjectTables& tables = Tables();
    // Free means known, with its info file present, and free for mode according to the shared
    // register.
    return MapKnown(mapId) && tables.MapTable->MapInfoFileExists(mapId) &&
           tables.OpenModels().IsMapFree(mapId, mode);
}

bool TZtWorkDatabase::OpenModelTables(std::int32_t mapId, int mode) {
    TProjectTables& tables = Tables();
    // The && chain opens the tables in order and stops at the first failure; then CloseMap runs on
    // all six, so the ones already opened are closed again.
    const bool opened =
        tables.MapTable->OpenMap(mapId, mode) && tables.CtlTable->OpenMap(mapId, mode) &&
        tables.ElmTable->OpenMap(mapId, mode) && tables.GrpTable->OpenMap(mapId, mode) &&
        tables.MapMethodTable->OpenMap(mapId, mode) && tables.MesTable->OpenMap(mapId, mode);
    if (!opened) {
        tables.MesTable->CloseMap(mapId);
        tables.MapMethodTable->CloseMap(mapId);
        tables.ElmTable->CloseMap(mapId);
        tables.GrpTable->CloseMap(mapId);
        tables.CtlTable->CloseMap(mapId);
        tables.MapTable->CloseMap(mapId);
    }
    return opened;
}

void TZtWorkDatabase::CloseModelTables(std::int32_t mapId) {
    TProjectTables& tables = Tables();
    tables.MapTable->CloseMap(mapId);
    tables.CtlTable->CloseMap(mapId);
    tables.ElmTable->CloseMap(mapId);
    tables.GrpTable->CloseMap(mapId);
    tables.MapMethodTable->CloseMap(mapId);
    tables.MesTable->CloseMap(mapId);
}

void TZtWorkDatabase::ReleaseOwnLock(std::int32_t mapId) {
    // The register is opened only around the call that removes this session's entry for mapId.
    TOpenMapTableInterface& openMap = Tables().OpenModels().Table();
    openMap.OpenTable();
    openMap.CloseMap(mapId);
    openMap.CloseTable();
}

bool TZtWorkDatabase::OpenModel(std::int32_t mapId, std::int32_t mode) {
    lastError_ = 0;
    TProjectTables& tables = Tables();
    TOpenModelRegister& openModels = tables.OpenModels();
    openModels.Table().OpenTable();
    // An unknown or busy model returns false with the register closed and the tables flushed.
    if (!MapKnown(mapId) || !openModels.IsMapFree(mapId, mode)) {
        openModels.Table().CloseTable();
        FlushTables();
        return false;
    }
    bool result = false;
    // Any mode other than shared or exclusive is treated as a short open.
    if (mode == omShared)
        openModels.LockShared(mapId);
    else if (mode == omExclusive)
        openModels.LockExclusive(mapId);
    else
        result = true; // a short open takes no lock and opens no table
    openModels.Table().CloseTable();

    if (mode == omShared || mode == omExclusive) {
        // The tables take the model for sole use unless it is opened shared.
        const int tableMode = mode == omShared ? 1 : 0;
        // Example: the first OpenModel(7, omShared) opens all six tables and counts 1; a second
        // call counts 2 and reopens only GrpTable; the tables close on the second CloseModel.
        const auto counted = openModels_.find(mapId);
        if (counted == openModels_.end()) {
            result = OpenModelTables(mapId, tableMode);
            // A model that did not open is neither counted nor left locked,
            // so the next OpenModel opens its tables again.
            if (result)
                openModels_[mapId] = 1;
            else
                ReleaseOwnLock(mapId);
        } else {
            ++counted->second;
            tables.GrpTable->OpenMap(mapId, tableMode);
            result = true;
        }
    }
    if (result)
        tables.StampLastOpened(mapId);
    FlushTables();
    return result;
}

bool TZtWorkDatabase::CloseModel(std::int32_t mapId) {
    lastError_ = 0;
    TOpenModelRegister& openModels = Tables().OpenModels();
    openModels.Table().OpenTable();
    // Only a model this session has locked can be closed; otherwise leNotLockedByUser is set.
    if (!openModels.HasOwnLock(mapId)) {
        openModels.Table().CloseTable();
        lastError_ = leNotLockedByUser;
        FlushTables();
        return false;
    }
    openModels.Table().CloseTable();
    const auto counted = openModels_.find(mapId);
    // A register lock with no session count returns false and leaves the lock in place.
    if (counted == openModels_.end())
        return false;
    if (--counted->second == 0) {
        CloseModelTables(mapId);
        openModels_.erase(counted);
    }
    // ReleaseOwnLock runs on each counted close, also while the count stays above zero.
    ReleaseOwnLock(mapId);
    FlushTables();
    return true;
}

bool TZtWorkDatabase::ReleaseModel(std::int32_t mapId, std::int32_t mode) {
    lastError_ = 0;
    bool result = false;
    // Shared and exclusive go through CloseModel, short releases the short lock, and any other
    // mode sets leReleaseMode and returns false.
    if (mode == omShared || mode == omExclusive) {
        result = CloseModel(mapId);
    } else if (mode == omShort) {
        Tables().OpenModels().ReleaseShort(mapId);
        result = true;
    } else {
        lastError_ = leReleaseMode;
    }
    FlushTables();
    return result;
}

bool TZtWorkDatabase::IsModelOpen(std::int32_t mapId) {
    lastError_ = 0;
    TOpenMapTableInterface& openMap = Tables().OpenModels().Table();
    openMap.OpenTable();
    // Any nonzero open type counts, whichever session holds it.
    const bool open = openMap.GetOpenType(mapId) != 0;
    openMap.CloseTable();
    return open;
}

std::int32_t TZtWorkDatabase::AddModel(TMapInfo* mapInfo) {
    lastError_ = 0;
    TProjectTables& tables = Tables();
    TOpenModelRegister& openModels = tables.OpenModels();
    openModels.Table().OpenTable();
    const std::int32_t id = tables.MapTable->AddMap(mapInfo);
    // An id of 0 or less from AddMap is returned unchanged as the failure.
    if (id <= 0) {
        openModels.Table().CloseTable();
        FlushTables();
        return id;
    }
    // If the short lock fails, the register entry for the new id is cleared and the lock tried
    // once more; a second failure deletes the new map and returns -1.
    if (!openModels.LockShort(id)) {
        openModels.Table().CloseMap(id);
        if (!openModels.LockShort(id)) {
            tables.MapTable->DeleteMap(id);
            openModels.Table().CloseTable();
            return -1;
        }
    }
    openModels.Table().CloseTable();

    // A new model starts as a copy of its parent model's data.
    const std::int32_t parentId = mapInfo->PARENTID;
    tables.CtlTable->CreateMap(id);
    tables.ElmTable->CreateMap(id);
    tables.GrpTable->CopyMap(parentId, id);
    tables.MapMethodTable->CreateMap(id);
    tables.MesTable->CreateMap(id);
    tables.CtlTable->CopyMap(parentId, id);
    tables.ElmTable->CopyMap(parentId, id);
    tables.GrpTable->CopyMap(parentId, id);
    tables.MapMethodTable->CopyMap(parentId, id);
    tables.MesTable->CopyMap(parentId, id);

    openModels.Table().OpenTable();
    // The short lock stays held until the copy is done.
    openModels.ReleaseShort(id);
    openModels.Table().CloseTable();
    FlushTables();
    return id;
}

bool TZtWorkDatabase::CheckModels() {
    // Tables are built when missing, so this can run on an object that is connected but was never
    // opened.
    if (!projectTables_)
        MakeTables();
    Log("");
    Log("Controleren modellen...");
    Log("");
    OpenTables();
    const auto close = plat::OnScopeExit([this] { CloseTables(); });
    TMapTableInterface& maps = *projectTables_->MapTable;
    // Each list is released however the walk ends.
    const auto walk = [](TMapList* given, const auto& visit) {
        const qarn::TReleasePtr<TMapList> list(given);
        for (int i = 0; i < list->Count(); ++i)
            if (!visit(list->GetItem(i)->MapId))
                return false;
        return true;
    };
    // Top maps lead to folders and folders to models; each model gets a CheckModel.
    return walk(maps.GetTopMaps(), [&](std::int32_t top) {
        return walk(maps.GetFolders(top), [&](std::int32_t folder) {
            return walk(maps.GetModels(folder),
                        [&](std::int32_t model) { return CheckModel(model); });
        });
    });
}

bool TZtWorkDatabase::CheckModel(std::int32_t mapId) {
    // A model that another session holds is left as it is: renumbering its
    // kids and deleting its results under that session would damage its work.
    if (!OpenModel(mapId, omExclusive)) {
        // A busy model is logged and counted as checked, so the walk goes on.
        std::string name;
        Tables().MapTable->GetMapName(mapId, name);
        // The log line is cut to 63 characters.
        Log(("Model '" + name + "' is in use and was not checked.").substr(0, 63));
        return true;
    }
    const auto closeModel = plat::OnScopeExit([this, mapId] {
        try {
            CloseModel(mapId);
        } catch (const std::exception&) {
            // The check's answer stands whether or not the model closes.
        }
    });
    try {
        TProjectTables& tables = Tables();
        // Nothing is repaired when the kid ids already agree.
        if (tables.KidIdsAgree(mapId))
            return true;
        bool found = false;
        const qarn::TReleasePtr<TMapInfo> info(tables.MapTable->GetMapInfo(mapId, found));
        if (info && found) {
            Log(("Repareren model '" + info->DESC + "'").substr(0, 63));
            tables.RenumberKidIds(mapId);
        }
        return true;
    } catch (const std::exception&) {
        // An exception in the check returns false, which stops CheckModels.
        return false;
    }
}

void TZtWorkDatabase::CreateProjectTables(const std::string& description) {
    MakeTables();
    TProjectTables& tables = *projectTables_;
    // Order: identity, open-project register, the six tables (each created then opened), the model
    // register, then wiring.
    idTable_->CreateTable(description);
    tables.OpenDb().CreateTable();
    for (TZtTableAbstract* table : {static_cast<TZtTableAbstract*>(tables.CtlTable),
                                    static_cast<TZtTableAbstract*>(tables.ElmTable),
                                    static_cast<TZtTableAbstract*>(tables.GrpTable),
                                    static_cast<TZtTableAbstract*>(tables.MapTable),
                                    static_cast<TZtTableAbstract*>(tables.MesTable),
                                    static_cast<TZtTableAbstract*>(tables.MapMethodTable)}) {
        table->CreateTable();
        table->OpenTable();
    }
    tables.OpenModels().CreateTable();
    tables.WireTables();
}

template <typename F> auto TZtWorkDatabase::WithModelOperations(const char* operation, F run) {
    TModelTables tables;
    // Throws ETablesUnavailable when the model tables cannot be had; otherwise the operations'
    // last error is copied back after run.
    if (!Tables().GetModelTables(tables))
        Unavailable(operation);
    TModelOperations operations(ProjectPath(), std::move(tables));
    const auto result = run(operations);
    lastError_ = operations.LastError();
    return result;
}

std::int32_t TZtWorkDatabase::CopyModel(std::int32_t mapId, bool copyResults) {
    lastError_ = 0;
    // Each wrapper clears lastError_, and WithModelOperations then overwrites it with the
    // operations' own error.
    return WithModelOperations("CopyModel", [&](TModelOperations& operations) {
        return operations.CopyModel(mapId, copyResults);
    });
}
bool TZtWorkDatabase::CopyModels(qarn::TLongIntListCom* ids, bool copyResults) {
    lastError_ = 0;
    return WithModelOperations("CopyModels", [&](TModelOperations& operations) {
        return operations.CopyModels(ids, copyResults);
    });
}
bool TZtWorkDatabase::MoveModel(std::int32_t mapId, std::int32_t parentId) {
    lastError_ = 0;
    return WithModelOperations("MoveModel", [&](TModelOperations& operations) {
        return operations.MoveModel(mapId, parentId);
    });
}
bool TZtWorkDatabase::MoveModels(qarn::TLongIntListCom* ids, std::int32_t parentId) {
    lastError_ = 0;
    return WithModelOperations("MoveModels", [&](TModelOperations& operations) {
        return operations.MoveModels(ids, parentId);
    });
}
bool TZtWorkDatabase::DeleteModel(std::int32_t mapId) {
    lastError_ = 0;
    return WithModelOperations(
        "DeleteModel", [&](TModelOperations& operations) { return operations.DeleteModel(mapId); });
}
bool TZtWorkDatabase::DeleteModels(qarn::TLongIntListCom* ids) {
    lastError_ = 0;
    return WithModelOperations(
        "DeleteModels", [&](TModelOperations& operations) { return operations.DeleteModels(ids); });
}

// --- project lock and verify-and-repair -----------------------------------------

bool TZtWorkDatabase::LockDatabase() {
    if (!IsConnected())
        return false;
    // Disconnected objects cannot take the project lock.
    return lockConnection_.Lock(ProjectPath());
}

void TZtWorkDatabase::UnlockDatabase() {
    lockConnection_.Unlock();
}

bool TZtWorkDatabase::IsDatabaseInUse() {
    // UnlockDatabase runs even when the lock was not taken.
    const bool inUse = !LockDatabase();
    UnlockDatabase();
    return inUse;
}

void TZtWorkDatabase::Log(const std::string& text) {
    // OnLog receives every line, empty ones too; without it only non-empty lines reach the status
    // line.
    if (OnLog)
        OnLog(text);
    else if (!text.empty())
        ShowStatusText(text);
}

bool TZtWorkDatabase::VerifyAndRepair(const fs::path&) {
    lastError_ = 0;
    // The project lock keeps two runs apart; when it is held elsewhere the run logs why and
    // returns false.
    if (!LockDatabase()) {
        Log("Repair fails!!");
        Log("Verify and repair is already in progress at another workstation!");
        return false;
    }
    const auto unlock = plat::OnScopeExit([this] { UnlockDatabase(); });
    qarn::TBusyGuard busy;
    Log("--------- Starting Verify and repair ---------");
    Log("");
    const fs::path folder = ProjectPath();
    if (!projectTables_)
        MakeTables();
    const bool wasConnected = IsConnected();
    CloseTables();
    // Lock files of the original engine are not this engine's: they are
    // never erased, so no other program's lock is taken away.

    std::vector<std::string> tableNames;
    // Names are collected so the project size can be measured over the same tables before and
    // after.
    for (const pdx::TTable* table : registeredTables_)
        tableNames.push_back(table->TableName());
    const double sizeBefore = ProjectSize(folder, tableNames);
    bool allOk = false;
    {
        repair::TParadoxRepair repairer(folder);
        repairer.OnLog = [this](const std::string& line) { Log(line); };
        // Verification gives allOk; packing and regeneration follow only when every table also
        // opens exclusively, and models are checked only when allOk.
        allOk = projectTables_->VerifyTables(repairer);
        repairer.WriteStatusReport(folder);

        TProjectTables& tables = *projectTables_;
        // Stops at the first table that will not open exclusively, which skips packing; tables
        // already opened stay open until CloseTables.
        const auto exclusive = [&] {
            for (TZtTableAbstract* table : {static_cast<TZtTableAbstract*>(tables.MapTable),
                                            static_cast<TZtTableAbstract*>(tables.ElmTable),
                                            static_cast<TZtTableAbstract*>(tables.GrpTable),
                                            static_cast<TZtTableAbstract*>(tables.CtlTable),
                                            static_cast<TZtTableAbstract*>(tables.MesTable),
                                            static_cast<TZtTableAbstract*>(tables.MapMethodTable)})
                if (!table->OpenExclusive())
                    return false;
            return true;
        };
        if (allOk && exclusive()) {
            Log("");
            Log("Packing project tables...");
            tables.PackTables();
            Log("");
            Log("Regenerating tables...");
            tables.RegenerateTables(repairer);
        }
        CloseTables();
        if (allOk)
            CheckModels();
    }
    const double sizeAfter = ProjectSize(folder, tableNames);
    Log("");
    Log("--------- Verify and repair finished! ---------");
    Log("");
    // The statistics compare the sizes measured before and after.
    for (const std::string& line : StatisticsLines(sizeBefore, sizeAfter))
        Log(line);
    ShowStatusText("");
    // Tables are reopened only if the object was connected when the run began.
    if (wasConnected)
        OpenTables();
    // True whenever the lock was taken, even when verification found faults.
    return true;
}

} // namespace db50
