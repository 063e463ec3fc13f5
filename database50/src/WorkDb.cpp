#include "db50/WorkDb.h"

#include "db50/Ctl_Pdx.h"
#include "db50/Db50Library.h"
#include "db50/Elm_Pdx.h"
#include "db50/Grp_Pdx.h"
#include "db50/Map_Pdx.h"
#include "db50/Mes_Intf.h"
#include "db50/ModelOps.h"
#include "db50/PdxProjectTables.h"
#include "db50/RepairRun.h"

#include <db50/GenInfo.h>
#include <pdx/Table.h>
#include <qarn/L_Busy.h>
#include <qarn/L_Identity.h>
#include <qarn/L_MsgDlg.h>
#include <repair/ParadoxRepair.h>
#include <repair/RepairForm.h>
#include <utility>

namespace db50 {

namespace fs = std::filesystem;

TZtWorkDatabase::TZtWorkDatabase(std::string AName) : TDataTypesbaseInterface(std::move(AName)) {}

TZtWorkDatabase::~TZtWorkDatabase() = default;

// --- connection ----------------------------------------------------------------

void TZtWorkDatabase::Connect(const fs::path& Path) {
    TDataTypesbaseInterface::Connect(Path);
    IdTable = std::make_unique<TIdTable>(this);
}

void TZtWorkDatabase::Disconnect() {
    IdTable.reset();
    RegisteredTables.clear();
    // The table objects go with the connection, and with them every model
    // this session had open.
    ProjectTables.reset();
    OpenModels.clear();
    TDataTypesbaseInterface::Disconnect();
}

void TZtWorkDatabase::Release() {
    delete this;
}

void TZtWorkDatabase::RegisterTable(pdx::TTable* Table) {
    RegisteredTables.push_back(Table);
}

// --- table factory ---------------------------------------------------------------

namespace {

TProjectTablesFactory& TablesFactory() {
    static TProjectTablesFactory factory = MakePdxProjectTables;
    return factory;
}

// The project as the verify-and-repair dialog drives it.
class TRepairTarget : public repair::TRepairDatabase {
public:
    explicit TRepairTarget(TZtWorkDatabase& ADatabase) : Database(ADatabase) {}
    void SetOnLog(repair::TLogEvent OnLog) override { Database.OnLog = std::move(OnLog); }
    bool VerifyAndRepair(const std::string& ProjectPath) override {
        return Database.VerifyAndRepair(ProjectPath);
    }

private:
    TZtWorkDatabase& Database;
};

// The verify-and-repair dialog for a project that failed to open.
bool ShowAutomaticRepair(TZtWorkDatabase& Database) {
    return RunRepairDialog(Database, 1, Database.ProjectPath());
}

std::function<bool(TZtWorkDatabase&)>& AutomaticRepair() {
    static std::function<bool(TZtWorkDatabase&)> repair = ShowAutomaticRepair;
    return repair;
}

// Engine errors that mean a damaged table: integrity or data-corrupt
// category, or an index out of date.
bool IsTableDamage(const pdx::EDBEngineError& Error) {
    return Error.Category() == 0x26 || Error.Category() == 0x23 || Error.ErrorCode() == 0x2F02;
}

// Runs Step with every busy level taken away, and gives them back afterwards.
template <typename F> auto WithoutBusy(F Step) {
    int levels = 0;
    while (qarn::IsBusy()) {
        qarn::EndBusy();
        ++levels;
    }
    struct TRestore {
        int Levels;
        ~TRestore() {
            for (int i = 0; i < Levels; ++i)
                qarn::BeginBusy();
        }
    } restore{levels};
    return Step();
}

} // namespace

bool RunRepairDialog(TZtWorkDatabase& Database, int Mode, const fs::path& ProjectPath) {
    TRepairTarget target(Database);
    const bool repaired = repair::ShowRepairDialog(target, Mode, ProjectPath.string());
    Database.OnLog = nullptr;
    return repaired;
}

TProjectTablesFactory TZtWorkDatabase::SetTablesFactory(TProjectTablesFactory Factory) {
    return std::exchange(TablesFactory(), std::move(Factory));
}

std::function<bool(TZtWorkDatabase&)>
TZtWorkDatabase::SetAutomaticRepair(std::function<bool(TZtWorkDatabase&)> Repair) {
    return std::exchange(AutomaticRepair(), std::move(Repair));
}

void TZtWorkDatabase::Unavailable(const char* Operation) const {
    throw ETablesUnavailable(std::string("The 5.0 project tables are not available: ") + Operation +
                             " cannot be carried out.");
}

void TZtWorkDatabase::MakeTables() {
    ProjectTables.reset();
    if (!TablesFactory())
        Unavailable("the project cannot be opened");
    ProjectTables = TablesFactory()(*this);
}

TProjectTables& TZtWorkDatabase::Tables() const {
    if (!ProjectTables)
        throw plat::Exception("No 5.0 project is open.");
    return *ProjectTables;
}

void TZtWorkDatabase::OpenTables() {
    if (!IsConnected() || !ProjectTables)
        return;
    qarn::TBusyGuard busy;
    TProjectTables& tables = *ProjectTables;
    tables.CtlTable->OpenTable();
    tables.ElmTable->OpenTable();
    tables.GrpTable->OpenTable();
    tables.MapTable->OpenTable();
    tables.MesTable->OpenTable();
    tables.MapMethodTable->OpenTable();
}

void TZtWorkDatabase::CloseTables() {
    if (!IsConnected() || !ProjectTables)
        return;
    qarn::TBusyGuard busy;
    FlushTables();
    TProjectTables& tables = *ProjectTables;
    tables.MapTable->CloseTable();
    tables.ElmTable->CloseTable();
    tables.GrpTable->CloseTable();
    tables.CtlTable->CloseTable();
    tables.MesTable->CloseTable();
    tables.MapMethodTable->CloseTable();
}

// --- open and close ------------------------------------------------------------

bool TZtWorkDatabase::Open(const fs::path& Path) {
    LastError = 0;
    if (Path.empty())
        return false;
    // Lock files of the original engine ("PDOXUSRS.LCK", "PARADOX.LCK") are
    // left alone: this engine does not use them, and a lock file is never
    // deleted under a process that may hold it.
    qarn::TBusyGuard busy;
    if (!IsConnected())
        Connect(Path);
    if (IsDatabaseInUse()) {
        qarn::MessageStr("3|Open Project|OK||Project is locked by another user.");
        CloseKeepingRegistration();
        return false;
    }
    // An invalid identity leaves the connection for the caller to close.
    if (!IdTable->IsValid())
        return false;
    if (IdTable->GetDatabaseType() == ptCompressed) {
        CloseKeepingRegistration();
        return false;
    }

    MakeTables();
    TOpenDbRegister& openDb = ProjectTables->OpenDb();
    openDb.OpenTable();
    bool registered = false;
    {
        struct TCloseRegister {
            TOpenDbRegister& Register;
            ~TCloseRegister() { Register.CloseTable(); }
        } closeRegister{openDb};
        fs::path folder;
        GetProjectPath(folder);
        registered = openDb.RegisterSession(folder);
    }
    if (!registered) {
        CloseKeepingRegistration();
        return false;
    }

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
    ProjectTables->OpenModels().EnsureTable();
    OpenTables();
    ProjectTables->WireTables();
    RemoveOwnSessionLocks();
}

bool TZtWorkDatabase::RepairAfterDamage() {
    if (!AutomaticRepair())
        return false;
    return WithoutBusy([this] { return AutomaticRepair()(*this); });
}

void TZtWorkDatabase::RemoveOwnSessionLocks() {
    try {
        TOpenModelRegister& openModels = ProjectTables->OpenModels();
        openModels.Table().OpenTable();
        const qarn::TIdentity& identity = qarn::Identity();
        openModels.RemoveSessionLocks(identity.UserName, identity.ComputerName);
        openModels.Table().CloseTable();
    } catch (const std::exception&) {
        // Locks left behind are removed at the next open or close.
    }
}

void TZtWorkDatabase::CloseKeepingRegistration() {
    UnregisterOnClose = false;
    Close();
    UnregisterOnClose = true;
}

void TZtWorkDatabase::Close() {
    LastError = 0;
    if (!IsConnected())
        return;
    qarn::TBusyGuard busy;
    struct TDisconnect {
        TZtWorkDatabase& Db;
        ~TDisconnect() { Db.Disconnect(); }
    } disconnect{*this};
    RegisteredTables.clear();
    if (!ProjectTables)
        return;
    RemoveOwnSessionLocks();
    TProjectTables& tables = *ProjectTables;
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
        if (UnregisterOnClose)
            openDb.UnregisterSession();
        openDb.CloseTable();
    } catch (const std::exception&) {
        // The register keeps a stale row; the next open of this user replaces it.
    }
}

// --- tables ----------------------------------------------------------------------

TCtlTableInterface* TZtWorkDatabase::GetCtlTable() {
    return ProjectTables ? ProjectTables->CtlTable : nullptr;
}
TElmTableInterface* TZtWorkDatabase::GetElmTable() {
    return ProjectTables ? ProjectTables->ElmTable : nullptr;
}
TGrpTableInterface* TZtWorkDatabase::GetGrpTable() {
    return ProjectTables ? ProjectTables->GrpTable : nullptr;
}
TMapTableInterface* TZtWorkDatabase::GetMapTable() {
    return ProjectTables ? ProjectTables->MapTable : nullptr;
}
TMesTableInterface* TZtWorkDatabase::GetMesTable() {
    return ProjectTables ? ProjectTables->MesTable : nullptr;
}
TMapMethodTableInterface* TZtWorkDatabase::GetMapMethodTable() {
    return ProjectTables ? ProjectTables->MapMethodTable : nullptr;
}
TOpenMapTableInterface* TZtWorkDatabase::GetOpenMapTable() {
    return ProjectTables ? &ProjectTables->OpenModels().Table() : nullptr;
}

void TZtWorkDatabase::FlushTables() {
    if (!ProjectTables)
        return;
    TProjectTables& tables = *ProjectTables;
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

void TZtWorkDatabase::GetDescription(std::string& Text) {
    LastError = 0;
    Text.clear();
    if (IdTable)
        IdTable->GetName(Text);
    if (Text.empty())
        Text = "[no project]";
}

std::int32_t TZtWorkDatabase::GetDatabaseId() {
    LastError = 0;
    return IdTable ? IdTable->GetDatabaseId() : 0;
}

std::int32_t TZtWorkDatabase::GetDatabaseVersion() {
    LastError = 0;
    return IdTable ? IdTable->GetDatabaseVersion() : 0;
}

std::int32_t TZtWorkDatabase::GetDatabaseType() {
    LastError = 0;
    return IdTable ? IdTable->GetDatabaseType() : 1;
}

void TZtWorkDatabase::ResetLastError() {
    LastError = 0;
}

std::uint8_t TZtWorkDatabase::GetLastError() {
    return LastError;
}

// --- what only the project object does ------------------------------------------

bool TZtWorkDatabase::CreateNewDatabase(const fs::path&, const std::string&) {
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

int TZtWorkDatabase::ModelOpenCount(std::int32_t MapId) const {
    const auto found = OpenModels.find(MapId);
    return found == OpenModels.end() ? 0 : found->second;
}

bool TZtWorkDatabase::MapKnown(std::int32_t MapId) {
    bool found = false;
    TMapInfo* info = Tables().MapTable->GetMapInfo(MapId, found);
    if (info)
        info->Release();
    return found;
}

bool TZtWorkDatabase::IsModelFree(std::int32_t MapId, std::int32_t Mode) {
    LastError = 0;
    TProjectTables& tables = Tables();
    return MapKnown(MapId) && tables.MapTable->MapInfoFileExists(MapId) &&
           tables.OpenModels().IsMapFree(MapId, Mode);
}

bool TZtWorkDatabase::OpenModelTables(std::int32_t MapId, int Mode) {
    TProjectTables& tables = Tables();
    const bool opened =
        tables.MapTable->OpenMap(MapId, Mode) && tables.CtlTable->OpenMap(MapId, Mode) &&
        tables.ElmTable->OpenMap(MapId, Mode) && tables.GrpTable->OpenMap(MapId, Mode) &&
        tables.MapMethodTable->OpenMap(MapId, Mode) && tables.MesTable->OpenMap(MapId, Mode);
    if (!opened) {
        tables.MesTable->CloseMap(MapId);
        tables.MapMethodTable->CloseMap(MapId);
        tables.ElmTable->CloseMap(MapId);
        tables.GrpTable->CloseMap(MapId);
        tables.CtlTable->CloseMap(MapId);
        tables.MapTable->CloseMap(MapId);
    }
    return opened;
}

void TZtWorkDatabase::CloseModelTables(std::int32_t MapId) {
    TProjectTables& tables = Tables();
    tables.MapTable->CloseMap(MapId);
    tables.CtlTable->CloseMap(MapId);
    tables.ElmTable->CloseMap(MapId);
    tables.GrpTable->CloseMap(MapId);
    tables.MapMethodTable->CloseMap(MapId);
    tables.MesTable->CloseMap(MapId);
}

void TZtWorkDatabase::ReleaseOwnLock(std::int32_t MapId) {
    TOpenMapTableInterface& openMap = Tables().OpenModels().Table();
    openMap.OpenTable();
    openMap.CloseMap(MapId);
    openMap.CloseTable();
}

bool TZtWorkDatabase::OpenModel(std::int32_t MapId, std::int32_t Mode) {
    LastError = 0;
    TProjectTables& tables = Tables();
    TOpenModelRegister& openModels = tables.OpenModels();
    openModels.Table().OpenTable();
    if (!MapKnown(MapId) || !openModels.IsMapFree(MapId, Mode)) {
        openModels.Table().CloseTable();
        FlushTables();
        return false;
    }
    bool result = false;
    if (Mode == omShared)
        openModels.LockShared(MapId);
    else if (Mode == omExclusive)
        openModels.LockExclusive(MapId);
    else
        result = true; // a short open takes no lock and opens no table
    openModels.Table().CloseTable();

    if (Mode == omShared || Mode == omExclusive) {
        // The tables take the model for sole use unless it is opened shared.
        const int tableMode = Mode == omShared ? 1 : 0;
        const auto counted = OpenModels.find(MapId);
        if (counted == OpenModels.end()) {
            result = OpenModelTables(MapId, tableMode);
            // A model that did not open is neither counted nor left locked,
            // so the next OpenModel opens its tables again.
            if (result)
                OpenModels[MapId] = 1;
            else
                ReleaseOwnLock(MapId);
        } else {
            ++counted->second;
            tables.GrpTable->OpenMap(MapId, tableMode);
            result = true;
        }
    }
    if (result)
        tables.StampLastOpened(MapId);
    FlushTables();
    return result;
}

bool TZtWorkDatabase::CloseModel(std::int32_t MapId) {
    LastError = 0;
    TOpenModelRegister& openModels = Tables().OpenModels();
    openModels.Table().OpenTable();
    if (!openModels.HasOwnLock(MapId)) {
        openModels.Table().CloseTable();
        LastError = leNotLockedByUser;
        FlushTables();
        return false;
    }
    openModels.Table().CloseTable();
    const auto counted = OpenModels.find(MapId);
    if (counted == OpenModels.end())
        return false;
    if (--counted->second == 0) {
        CloseModelTables(MapId);
        OpenModels.erase(counted);
    }
    ReleaseOwnLock(MapId);
    FlushTables();
    return true;
}

bool TZtWorkDatabase::ReleaseModel(std::int32_t MapId, std::int32_t Mode) {
    LastError = 0;
    bool result = false;
    if (Mode == omShared || Mode == omExclusive) {
        result = CloseModel(MapId);
    } else if (Mode == omShort) {
        Tables().OpenModels().ReleaseShort(MapId);
        result = true;
    } else {
        LastError = leReleaseMode;
    }
    FlushTables();
    return result;
}

bool TZtWorkDatabase::IsModelOpen(std::int32_t MapId) {
    LastError = 0;
    TOpenMapTableInterface& openMap = Tables().OpenModels().Table();
    openMap.OpenTable();
    const bool open = openMap.GetOpenType(MapId) != 0;
    openMap.CloseTable();
    return open;
}

std::int32_t TZtWorkDatabase::AddModel(TMapInfo* MapInfo) {
    LastError = 0;
    TProjectTables& tables = Tables();
    TOpenModelRegister& openModels = tables.OpenModels();
    openModels.Table().OpenTable();
    const std::int32_t id = tables.MapTable->AddMap(MapInfo);
    if (id <= 0) {
        openModels.Table().CloseTable();
        FlushTables();
        return id;
    }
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
    const std::int32_t parentId = MapInfo->PARENTID;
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
    openModels.ReleaseShort(id);
    openModels.Table().CloseTable();
    FlushTables();
    return id;
}

bool TZtWorkDatabase::CheckModels() {
    if (!ProjectTables)
        MakeTables();
    Log("");
    Log("Controleren modellen...");
    Log("");
    OpenTables();
    struct TClose {
        TZtWorkDatabase& Db;
        ~TClose() { Db.CloseTables(); }
    } close{*this};
    TMapTableInterface& maps = *ProjectTables->MapTable;
    // Each list is released however the walk ends.
    const auto walk = [](TMapList* List, const auto& Visit) {
        std::unique_ptr<TMapList, void (*)(TMapList*)> list(List,
                                                            [](TMapList* l) { l->Release(); });
        for (int i = 0; i < list->Count(); ++i)
            if (!Visit(list->GetItem(i)->MapId))
                return false;
        return true;
    };
    return walk(maps.GetTopMaps(), [&](std::int32_t Top) {
        return walk(maps.GetFolders(Top), [&](std::int32_t Folder) {
            return walk(maps.GetModels(Folder),
                        [&](std::int32_t Model) { return CheckModel(Model); });
        });
    });
}

bool TZtWorkDatabase::CheckModel(std::int32_t MapId) {
    // A model that another session holds is left as it is: renumbering its
    // kids and deleting its results under that session would damage its work.
    if (!OpenModel(MapId, omExclusive)) {
        std::string name;
        Tables().MapTable->GetMapName(MapId, name);
        Log(("Model '" + name + "' is in use and was not checked.").substr(0, 63));
        return true;
    }
    struct TCloseModel {
        TZtWorkDatabase& Db;
        std::int32_t MapId;
        ~TCloseModel() {
            try {
                Db.CloseModel(MapId);
            } catch (const std::exception&) {
            }
        }
    } closeModel{*this, MapId};
    try {
        TProjectTables& tables = Tables();
        if (tables.KidIdsAgree(MapId))
            return true;
        bool found = false;
        std::unique_ptr<TMapInfo, void (*)(TMapInfo*)> info(
            tables.MapTable->GetMapInfo(MapId, found), [](TMapInfo* i) {
                if (i)
                    i->Release();
            });
        if (info && found) {
            Log(("Repareren model '" + info->DESC + "'").substr(0, 63));
            tables.RenumberKidIds(MapId);
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TZtWorkDatabase::CreateProjectTables(const std::string& Description) {
    MakeTables();
    TProjectTables& tables = *ProjectTables;
    IdTable->CreateTable(Description);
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

template <typename F> auto TZtWorkDatabase::WithModelOperations(const char* Operation, F Run) {
    TModelTables tables;
    if (!Tables().GetModelTables(tables))
        Unavailable(Operation);
    TModelOperations operations(ProjectPath(), std::move(tables));
    const auto result = Run(operations);
    LastError = operations.LastError();
    return result;
}

std::int32_t TZtWorkDatabase::CopyModel(std::int32_t MapId, bool CopyResults) {
    LastError = 0;
    return WithModelOperations("CopyModel", [&](TModelOperations& Operations) {
        return Operations.CopyModel(MapId, CopyResults);
    });
}
bool TZtWorkDatabase::CopyModels(qarn::TLongIntListCom* Ids, bool CopyResults) {
    LastError = 0;
    return WithModelOperations("CopyModels", [&](TModelOperations& Operations) {
        return Operations.CopyModels(Ids, CopyResults);
    });
}
bool TZtWorkDatabase::MoveModel(std::int32_t MapId, std::int32_t ParentId) {
    LastError = 0;
    return WithModelOperations("MoveModel", [&](TModelOperations& Operations) {
        return Operations.MoveModel(MapId, ParentId);
    });
}
bool TZtWorkDatabase::MoveModels(qarn::TLongIntListCom* Ids, std::int32_t ParentId) {
    LastError = 0;
    return WithModelOperations("MoveModels", [&](TModelOperations& Operations) {
        return Operations.MoveModels(Ids, ParentId);
    });
}
bool TZtWorkDatabase::DeleteModel(std::int32_t MapId) {
    LastError = 0;
    return WithModelOperations(
        "DeleteModel", [&](TModelOperations& Operations) { return Operations.DeleteModel(MapId); });
}
bool TZtWorkDatabase::DeleteModels(qarn::TLongIntListCom* Ids) {
    LastError = 0;
    return WithModelOperations(
        "DeleteModels", [&](TModelOperations& Operations) { return Operations.DeleteModels(Ids); });
}

// --- project lock and verify-and-repair -----------------------------------------

bool TZtWorkDatabase::LockDatabase() {
    if (!IsConnected())
        return false;
    return LockConnection.Lock(ProjectPath());
}

void TZtWorkDatabase::UnlockDatabase() {
    LockConnection.Unlock();
}

bool TZtWorkDatabase::IsDatabaseInUse() {
    const bool inUse = !LockDatabase();
    UnlockDatabase();
    return inUse;
}

void TZtWorkDatabase::Log(const std::string& Text) {
    if (OnLog)
        OnLog(Text);
    else if (!Text.empty())
        ShowStatusText(Text);
}

bool TZtWorkDatabase::VerifyAndRepair(const fs::path&) {
    LastError = 0;
    if (!LockDatabase()) {
        Log("Repair fails!!");
        Log("Verify and repair is already in progress at another workstation!");
        return false;
    }
    struct TUnlock {
        TZtWorkDatabase& Db;
        ~TUnlock() { Db.UnlockDatabase(); }
    } unlock{*this};
    qarn::TBusyGuard busy;
    Log("--------- Starting Verify and repair ---------");
    Log("");
    const fs::path folder = ProjectPath();
    if (!ProjectTables)
        MakeTables();
    const bool wasConnected = IsConnected();
    CloseTables();
    // Lock files of the original engine are not this engine's: they are
    // never erased, so no other program's lock is taken away.

    std::vector<std::string> tableNames;
    for (const pdx::TTable* table : RegisteredTables)
        tableNames.push_back(table->TableName());
    const double sizeBefore = ProjectSize(folder, tableNames);
    bool allOk = false;
    {
        repair::TParadoxRepair repairer(folder);
        repairer.OnLog = [this](const std::string& Line) { Log(Line); };
        allOk = ProjectTables->VerifyTables(repairer);
        repairer.WriteStatusReport(folder);

        TProjectTables& tables = *ProjectTables;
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
    for (const std::string& line : StatisticsLines(sizeBefore, sizeAfter))
        Log(line);
    ShowStatusText("");
    if (wasConnected)
        OpenTables();
    return true;
}

} // namespace db50
