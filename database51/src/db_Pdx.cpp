#include "db51/db_Pdx.h"

#include "DatabaseDir.h"
#include "contracts/db51/Res_Intf.h"
#include "db51/Ctl_Pdx.h"
#include "db51/Elm_Pdx.h"
#include "db51/F_ZipProject.h"
#include "db51/Grp_Pdx.h"
#include "db51/HostStatusLine.h"
#include "db51/Id_Pdx.h"
#include "db51/ImportExport.h"
#include "db51/Map_Pdx.h"
#include "db51/Mes_Pdx.h"
#include "db51/ModelFolder.h"
#include "db51/Opd_Pdx.h"
#include "db51/Opm_Pdx.h"
#include "db51/ProjectSelection.h"
#include "db51/TableRepair.h"
#include "db51/VersionGate.h"
#include "pdx/Errors.h"
#include "plat/DateTime.h"
#include "plat/Exceptions.h"
#include "plat/Files.h"
#include "plat/FolderNames.h"
#include "plat/ScopeExit.h"
#include "plat/Text.h"
#include "plat/ui/MessagePresenter.h"
#include "qarn/DataVersions.h"
#include "qarn/L_Busy.h"
#include "qarn/L_FileUtils.h"
#include "qarn/L_Identity.h"
#include "qarn/L_MsgDlg.h"
#include "repair/DamagedTable.h"
#include "repair/ParadoxRepair.h"

#include <cmath>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace db51 {
namespace {

constexpr int kRepairOnOpen = 1;
constexpr int kRepairOnRequest = 2;
constexpr int kSelectOpenHelpContext = 1350;

TRepairDialog& RepairDialog() {
    static TRepairDialog dialog;
    return dialog;
}

void ShowError(const std::string& text) {
    plat::ui::MessagePresenter().ShowStandardMessage(plat::ui::TStandardKind::Error, text);
}

// Total size of the files below folder, for the repair statistics.
std::int64_t FolderSize(const fs::path& folder) {
    bool readOnlySeen = false;
    return qarn::GetFolderSize(folder, readOnlySeen);
}

// Rounded kilobytes, as the statistics show sizes.
long long Kilobytes(std::int64_t bytes) {
    return std::llround(static_cast<double>(bytes) / 1024.0);
}

// The share of the size that verify and repair took away, in whole percent;
// an empty project lost nothing.
long long ReductionPercent(std::int64_t before, std::int64_t after) {
    if (before <= 0)
        return 0;
    return std::llround(static_cast<double>(before - after) * 100.0 / static_cast<double>(before));
}

// Shows an error where no exception may leave. Never raises.
void ShowErrorSafely(const std::string& text) {
    try {
        ShowError(text);
    } catch (...) {
        // Without a message presenter there is nobody to tell.
    }
}

// Says that an operation of a part the library does not have yet was asked
// for, instead of doing nothing. Never raises.
void ShowNotAvailable(const std::string& operation) {
    ShowErrorSafely(operation + " - not available in this version");
}

// The repair engine as the project's tables use it.
class TProjectRepair : public TTableRepair {
public:
    explicit TProjectRepair(repair::TParadoxRepair& repair) : repair_(repair) {}

    bool VerifyTableWithReference(pdx::TTable& table, std::span<const pdx::TFieldDefRec> fieldDefs,
                                  std::span<const pdx::TIndexDefRec> indexDefs) override {
        return repair_.VerifyTableWithReference(table, fieldDefs, indexDefs, true);
    }

private:
    repair::TParadoxRepair& repair_;
};

} // namespace

void SetRepairDialog(TRepairDialog dialog) {
    RepairDialog() = std::move(dialog);
}

qarn::TZtStringList& DebugList() {
    static qarn::TZtStringList list;
    return list;
}

fs::path SaveDebugList(const fs::path& fileName) {
    fs::path file = fileName;
    if (file.empty()) {
        // Named after the moment, in the process's temporary folder.
        const plat::TLocalDateTime now = plat::LocalNow();
        const double dayFraction = now.Value - std::floor(now.Value);
        const auto milliseconds = std::llround(dayFraction * 86400000.0) % 1000;
        const std::tm& t = now.Fields;
        file = plat::ProcessTempFolder() /
               plat::Format("Debug_%.4d-%.2d-%.2d_%.2d%.2d_%.2d.%.3d.txt",
                            {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                             t.tm_sec, static_cast<int>(milliseconds)});
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    const qarn::TZtStringList& list = DebugList();
    for (int i = 0; i < list.Count(); ++i)
        out << list.Get(i) << "\r\n";
    out.close();
    if (!out)
        throw plat::EFCreateError("Cannot write " + file.string());
    return file;
}

// --- TZtWorkDatabase -----------------------------------------------------------

TZtWorkDatabase::TZtWorkDatabase(std::string name)
    : name_(std::move(name)), activeDatabase_(this) {}

TZtWorkDatabase::~TZtWorkDatabase() {
    try {
        if (IsConnected())
            TZtWorkDatabase::Close();
    } catch (...) {
        // Freeing the object must not fail.
    }
}

void TZtWorkDatabase::Release() {
    delete this;
}

std::string TZtWorkDatabase::GetDatabaseName() {
    return connection_ ? connection_->Name : std::string();
}

fs::path TZtWorkDatabase::GetProjectPath() {
    return GetDatabasePath();
}

fs::path TZtWorkDatabase::GetDatabasePath() {
    return connection_ ? IncludeDelimiter(connection_->Path) : fs::path();
}

bool TZtWorkDatabase::IsConnected() {
    return connection_.has_value();
}

bool TZtWorkDatabase::Connect(const fs::path& path, const std::string& alias) {
    if (IsConnected())
        return false;
    std::error_code error;
    if (!fs::is_directory(path, error))
        pdx::RaiseEngineError(pdx::errNoSuchPath, "Path not found: " + path.string());
    connection_ = TConnection{alias.empty() ? Name() : alias, path};
    writeWatch_ = std::make_unique<plat::TFailedWriteWatch>(path);
    slotFailure_.clear();
    writeFailureShown_ = false;
    try {
        idTable_ = std::make_unique<TIdTable>(this);
    } catch (...) {
        // Connected means connected with an identity table.
        connection_.reset();
        throw;
    }
    return true;
}

void TZtWorkDatabase::Disconnect() {
    if (!IsConnected())
        return;
    // The identity table gives its unused reserved ids back as it goes.
    idTable_.reset();
    // What the module keeps of the folder's listings goes with the project:
    // the system retires the watches on it while the process goes on, rather
    // than holding up the process's exit for them.
    if (!keepFolder_)
        plat::ForgetFolderTree(connection_->Path);
    connection_.reset();
}

void TZtWorkDatabase::DisconnectToReopen() {
    keepFolder_ = true;
    const auto kept = plat::OnScopeExit([this] { keepFolder_ = false; });
    Disconnect();
}

std::string TZtWorkDatabase::WriteFailure() const {
    std::string failure = writeWatch_ ? writeWatch_->Failure() : std::string();
    if (failure.empty())
        failure = slotFailure_;
    if (failure.empty() && activeDatabase_ != this)
        failure = activeDatabase_->WriteFailure();
    return failure;
}

bool TZtWorkDatabase::WritesFailed() {
    const std::string failure = WriteFailure();
    if (failure.empty())
        return false;
    if (!writeFailureShown_) {
        writeFailureShown_ = true;
        ShowErrorSafely("Unable to write the project (" + failure + ")");
    }
    return true;
}

void TZtWorkDatabase::CreateTables() {
    FreeTables();
    mapTable_ = std::make_unique<TMapTable>(tableDatabase_);
    ctlTable_ = std::make_unique<TCtlTable>(tableDatabase_, *mapTable_);
    grpTable_ = std::make_unique<TGrpTable>(tableDatabase_, *mapTable_);
    elmTable_ = std::make_unique<TElmTable>(tableDatabase_, *mapTable_);
    elmSlots_ = std::make_unique<TElmTableSlots>(*elmTable_, [this](const std::string& reason) {
        if (slotFailure_.empty())
            slotFailure_ = reason;
    });
    mesTable_ = std::make_unique<TMesTable>(this);
    openMapTable_ = std::make_unique<TOpenMapTable>(this);
    openMapTable_->ClearOwnEntries();
    elmTable_->OnDeleteItem = [this](std::int32_t mapId, std::int32_t itemId) {
        ctlTable_->DeleteItemControlValues(mapId, itemId);
    };
    grpTable_->OnDeleteGroup = [this](std::int32_t mapId, std::int32_t groupId) {
        DeleteGroupData(mapId, groupId);
    };
}

void TZtWorkDatabase::DeleteGroupData(std::int32_t mapId, std::int32_t groupId) {
    elmTable_->GetResTable()->DeleteGroupResults(mapId, groupId);
    ctlTable_->DeleteGroupControlValues(mapId, groupId);
}

void TZtWorkDatabase::FreeTables() {
    openMapTable_.reset();
    mesTable_.reset();
    elmSlots_.reset();
    elmTable_.reset();
    grpTable_.reset();
    ctlTable_.reset();
    mapTable_.reset();
}

void TZtWorkDatabase::OpenTables() {
    if (!IsConnected())
        return;
    qarn::TBusyGuard busy;
    elmTable_->OpenTables();
    mapTable_->Open();
    mesTable_->OpenTable();
}

void TZtWorkDatabase::CloseTables() {
    if (!IsConnected())
        return;
    qarn::TBusyGuard busy;
    FlushTables();
    if (mapTable_)
        mapTable_->Close();
    if (elmTable_)
        elmTable_->CloseTables();
    if (mesTable_)
        mesTable_->CloseTable();
}

void TZtWorkDatabase::FlushTables() {
    TZtWorkDatabase& active = Active();
    if (active.elmTable_)
        active.elmTable_->FlushTables();
    if (active.mesTable_)
        active.mesTable_->FlushTable();
    if (active.openMapTable_)
        active.openMapTable_->FlushTable();
}

bool TZtWorkDatabase::ShowRepairForm(int mode) {
    // Without a desktop there is no dialog to repair with.
    if (!RepairDialog()) {
        ShowNotAvailable("Verify and repair");
        return false;
    }
    return RepairDialog()(*this, GetProjectPath(), mode);
}

bool TZtWorkDatabase::OpenProjectTables() {
    bool repaired = false;
    for (;;) {
        try {
            CreateTables();
            OpenTables();
            openMapTable_->OpenTable();
            openMapTable_->CloseTable();
            return true;
        } catch (const pdx::EDBEngineError& error) {
            if (!repair::IsDamagedTableError(error)) {
                ShowError(plat::Format("TZtWorkDatabase.Open - unable to handle exception (%s)",
                                       {std::string(error.what())}));
                return false;
            }
            // A table that is still damaged after a repair ends the open.
            if (repaired || !ShowRepairForm(kRepairOnOpen)) {
                ShowError("Failed to repair corrupt database");
                return false;
            }
            repaired = true;
        } catch (const std::exception& error) {
            ShowError(plat::Format("TZtWorkDatabase.Open - unable to handle exception (%s)",
                                   {std::string(error.what())}));
            return false;
        }
    }
}

bool TZtWorkDatabase::Open(const fs::path& path) {
    if (path.empty())
        return false;
    qarn::TBusyGuard busy;
    bool opened = false;
    if (Connect(path) && idTable_->IsValid()) {
        if (idTable_->GetDatabaseType() == kProjectCompressed) {
            TZtWorkDatabase::Close();
            throw plat::Exception("Programming error : TZtWorkDatabase.Open - opening compressed "
                                  "database not allowed");
        }
        opened = OpenProjectTables();
    }
    if (!opened)
        TZtWorkDatabase::Close();
    return opened;
}

bool TZtWorkDatabase::Close() {
    if (!IsConnected())
        return true;
    qarn::TBusyGuard busy;
    try {
        if (openMapTable_)
            openMapTable_->ClearOwnEntries();
        CloseTables();
        FreeTables();
        // The ids reserved while the counter was kept open are written now,
        // where a failure reaches the caller.
        idTable_->Close();
    } catch (...) {
        FreeTables();
        Disconnect();
        throw;
    }
    Disconnect();
    return true;
}

void TZtWorkDatabase::Abstract(const char* operation) const {
    throw plat::Exception(std::string("TZtWorkDatabase.") + operation + " - abstract method");
}

void TZtWorkDatabase::SaveDebugInfo(const fs::path&) {
    Abstract("SaveDebugInfo");
}

bool TZtWorkDatabase::CreateNewDatabase(const fs::path&, const std::string&) {
    Abstract("CreateNewDatabase");
}

bool TZtWorkDatabase::Compress(const fs::path&) {
    Abstract("Compress");
}

void TZtWorkDatabase::ImportDatabase() {
    Abstract("ImportDatabase");
}

void TZtWorkDatabase::ExportDatabase(std::int32_t) {
    Abstract("ExportDatabase");
}

void TZtWorkDatabase::Repair() {
    Abstract("Repair");
}

void TZtWorkDatabase::ArchiveDB() {
    Abstract("ArchiveDB");
}

bool TZtWorkDatabase::SelectOpen(const fs::path&) {
    Abstract("SelectOpen");
}

TIdTable& TZtWorkDatabase::ActiveIdTable() {
    TIdTable* idTable = Active().idTable_.get();
    if (!idTable)
        throw plat::Exception("No project is open: item ids cannot be drawn");
    return *idTable;
}

std::int32_t TZtWorkDatabase::GetNextId() {
    return ActiveIdTable().GetNextId();
}

void TZtWorkDatabase::UpdateLastId(std::int32_t id) {
    ActiveIdTable().UpdateLastId(id);
}

TCtlTableInterface* TZtWorkDatabase::GetCtlTable() {
    return Active().ctlTable_.get();
}

TElmTableInterface* TZtWorkDatabase::GetElmTable() {
    return Active().elmSlots_.get();
}

TGrpTableInterface* TZtWorkDatabase::GetGrpTable() {
    return Active().grpTable_.get();
}

TMapTableInterface* TZtWorkDatabase::GetMapTable() {
    return Active().mapTable_.get();
}

TMesTableInterface* TZtWorkDatabase::GetMesTable() {
    return Active().mesTable_.get();
}

TOpenMapTableInterface* TZtWorkDatabase::GetOpenMapTable() {
    return Active().openMapTable_.get();
}

std::string TZtWorkDatabase::GetDescription() {
    TIdTable* idTable = Active().idTable_.get();
    return idTable ? idTable->GetName() : std::string("[no project]");
}

std::int32_t TZtWorkDatabase::GetDatabaseId() {
    TIdTable* idTable = Active().idTable_.get();
    return idTable ? idTable->GetDatabaseId() : -1;
}

std::int32_t TZtWorkDatabase::GetDatabaseVersion() {
    TIdTable* idTable = Active().idTable_.get();
    return idTable ? idTable->GetDatabaseVersion() : -1;
}

std::int32_t TZtWorkDatabase::GetDatabaseType() {
    TIdTable* idTable = Active().idTable_.get();
    return idTable ? idTable->GetDatabaseType() : kProjectNormal;
}

void TZtWorkDatabase::Log(const std::string& text) {
    if (OnLog)
        OnLog(text);
    else if (!text.empty())
        if (TStatusLineAbstract* statusLine = HostStatusLine())
            statusLine->SetText(0, text);
}

bool TZtWorkDatabase::VerifyAndRepair(const std::string& projectPath) {
    return VerifyAndRepair(fs::path(projectPath));
}

bool TZtWorkDatabase::VerifyAndRepair(const fs::path&) {
    qarn::TBusyGuard busy;
    Log("--------- Starting Verify and repair ---------");
    Log("");
    const bool wasOpen = IsConnected() && mapTable_ != nullptr;
    if (wasOpen)
        CloseTables();
    else
        CreateTables();
    const fs::path folder = GetProjectPath();
    const std::int64_t sizeBefore = FolderSize(folder);

    bool verified = false;
    {
        repair::TParadoxRepair repair(folder);
        repair.OnLog = [this](const std::string& line) { Log(line); };
        TProjectRepair tables(repair);
        // Every table is verified, whatever the others answered.
        const bool idOk = idTable_->Repair(tables);
        const bool elmOk = elmTable_->Verify(repair);
        const bool mesOk = mesTable_->VerifyMeasurements(repair);
        const bool opmOk = openMapTable_->Repair(tables);
        repair.WriteStatusReport(folder);
        verified = idOk && elmOk && mesOk && opmOk;
        if (verified) {
            Log("");
            Log("Packing project tables...");
            Log("");
            Log("Regenerating tables...");
            mapTable_->Pack();
            elmTable_->Pack(repair);
            grpTable_->Pack();
            ctlTable_->Pack();
            mesTable_->RegenerateMeasurements(repair);
        }
    }
    CloseTables();
    const std::int64_t sizeAfter = FolderSize(folder);

    Log("");
    Log("--------- Verify and repair finished! ---------");
    Log("");
    Log("Statistics:");
    Log("  " + plat::Format("size before verify and repair:%s%d kb",
                            {std::string("\t"), Kilobytes(sizeBefore)}));
    Log("  " + plat::Format("size after verify and repair:%s%d kb",
                            {std::string("\t"), Kilobytes(sizeAfter)}));
    Log("  " + plat::Format("reduction:%s%d %%",
                            {std::string("\t\t"), ReductionPercent(sizeBefore, sizeAfter)}));
    if (TStatusLineAbstract* statusLine = HostStatusLine())
        statusLine->SetText(0, "");
    if (wasOpen)
        OpenTables();
    else
        FreeTables();
    return verified;
}

fs::path TZtWorkDatabase::GetModelFolder(std::int32_t mapId) {
    return ModelFolder(GetProjectPath(), mapId);
}

// --- TDataTypesbase -----------------------------------------------------------

TDataTypesbase::TDataTypesbase(std::string name)
    : TZtWorkDatabase(std::move(name)), lockFile_(std::make_unique<TDBLockFile>()) {}

TDataTypesbase::~TDataTypesbase() {
    try {
        if (IsConnected())
            CloseProject();
    } catch (...) {
        // Freeing the object must not fail.
    }
}

fs::path TDataTypesbase::GetProjectPath() {
    if (workCopy_)
        return workCopy_->GetProjectPath();
    return TZtWorkDatabase::GetProjectPath();
}

bool TDataTypesbase::Connect(const fs::path& path, const std::string& alias) {
    if (!TZtWorkDatabase::Connect(path, alias))
        return false;
    openDbTable_ = std::make_unique<TOpenDBTable>(this);
    lockFile_->SetProject(path);
    return lockFile_->Lock();
}

void TDataTypesbase::Disconnect() {
    // Only the session that holds the project lock may touch the register: a
    // session refused by the lock would otherwise remove the holder's entry
    // when both run under one user on one computer.
    if (openDbTable_ && !keepRegistration_ && lockFile_->Held()) {
        try {
            openDbTable_->OpenTable();
            openDbTable_->RemoveEntries(openDbTable_->OwnUser(), openDbTable_->OwnMachine());
            openDbTable_->CloseTable();
        } catch (...) {
            // The register is only a courtesy to other sessions.
        }
    }
    openDbTable_.reset();
    keepRegistration_ = false;
    lockFile_->Unlock();
    TZtWorkDatabase::Disconnect();
}

bool TDataTypesbase::PassVersionGate(TZtWorkDatabase& database) {
    const std::int32_t version = database.GetDatabaseVersion();
    if (version > qarn::kLastDataVersion50)
        database.IdTable()->Close();
    return db51::PassVersionGate(version, database.GetProjectPath(), UpdateModuleFolder());
}

bool TDataTypesbase::Open(const fs::path& path) {
    if (path.empty() || IsConnected())
        return false;
    bool opened = false;
    try {
        qarn::TLockGuard lock;
        SetActive(this);
        // Engine lock files left behind in the folder.
        qarn::DeleteFilesByMask(path / "PDOXUSRS.LCK");
        qarn::DeleteFilesByMask(path / "PARADOX.LCK");
        if (Connect(path) && IdTable()->IsValid()) {
            switch (IdTable()->GetDatabaseType()) {
            case kProjectWorkingCopy:
                qarn::MessageStr(
                    "3|Open Project|OK||Can't open a temporary project as a normal project.");
                break;
            case kProjectCompressed:
                opened = OpenCompressed();
                break;
            case kProjectNormal:
                if (PassVersionGate(*this)) {
                    DisconnectToReopen();
                    opened = TZtWorkDatabase::Open(path);
                }
                break;
            default:
                break;
            }
        }
        if (opened)
            WriteDatabaseDir(IncludeDelimiter(GetDatabasePath()));
    } catch (...) {
        opened = false;
    }
    if (!opened) {
        Close();
        // Nothing is left of the folder where the open that kept it for
        // itself failed before it connected.
        plat::ForgetFolderTree(path);
    }
    return opened;
}

void TDataTypesbase::CloseProject() {
    if (!IsConnected())
        return;
    qarn::TBusyGuard busy;
    if (workCopy_ && IdTable()->GetDatabaseType() == kProjectCompressed)
        CloseCompressed();
    else
        TZtWorkDatabase::Close();
    SetActive(this);
}

bool TDataTypesbase::Close() {
    bool closed = true;
    try {
        CloseProject();
    } catch (...) {
        SetActive(this);
        closed = false;
    }
    return !WritesFailed() && closed;
}

std::int32_t TDataTypesbase::GetDatabaseId() {
    if (!IsConnected())
        return -1;
    switch (IdTable()->GetDatabaseType()) {
    case kProjectNormal:
        return TZtWorkDatabase::GetDatabaseId();
    case kProjectCompressed:
        // Without a working copy (while compressing) the project's own table
        // still knows its identity.
        return workCopy_ ? workCopy_->GetDatabaseId() : IdTable()->GetDatabaseId();
    default:
        throw plat::Exception("TDataTypesbase.GetDatabaseId - database not valid");
    }
}

std::int32_t TDataTypesbase::GetDatabaseVersion() {
    if (!IsConnected())
        return -1;
    switch (IdTable()->GetDatabaseType()) {
    case kProjectNormal:
        return TZtWorkDatabase::GetDatabaseVersion();
    case kProjectCompressed:
        return workCopy_ ? workCopy_->GetDatabaseVersion() : IdTable()->GetDatabaseVersion();
    default:
        throw plat::Exception("TDataTypesbase.GetDatabaseVersion - database not valid");
    }
}

std::int32_t TDataTypesbase::GetDatabaseType() {
    return TZtWorkDatabase::GetDatabaseType();
}

bool TDataTypesbase::CreateNewDatabase(const fs::path& path, const std::string& description) {
    if (path.empty())
        return false;
    qarn::TBusyGuard busy;
    bool created = false;
    try {
        // A project that another session holds is left alone.
        if (Connect(path)) {
            if (IdTable()->IsValid()) {
                qarn::MessageStr("3|Create Project|OK|||||A project already exists in the "
                                 "selected directory, unable to create $project.");
            } else {
                IdTable()->CreateTable(description);
                CreateTables();
                ElmTable()->CreateResultTable();
                ElmTable()->OpenTables();
                MapTable()->Open();
                MesTable()->CreateTable();
                MesTable()->OpenTable();
                FreeTables();
                created = true;
            }
        }
    } catch (...) {
        created = false;
    }
    try {
        FreeTables();
        Disconnect();
    } catch (...) {
        created = false;
    }
    return !WritesFailed() && created;
}

bool TDataTypesbase::VerifyAndRepair(const fs::path& path) {
    qarn::TBusyGuard busy;
    if (!IsConnected()) {
        bool verified = false;
        if (Open(path))
            verified = VerifyAndRepair(path);
        Close();
        return verified;
    }
    const std::int32_t type = IdTable()->GetDatabaseType();
    if (type == kProjectCompressed && workCopy_) {
        workCopy_->OnLog = OnLog;
        return workCopy_->VerifyAndRepair(workCopy_->GetProjectPath());
    }
    if (type == kProjectNormal)
        return TZtWorkDatabase::VerifyAndRepair(path);
    return false;
}

void TDataTypesbase::Repair() {
    try {
        if (IsConnected())
            ShowRepairForm(kRepairOnRequest);
    } catch (...) {
        // The dialog reports its own failures.
    }
}

void TDataTypesbase::SaveDebugInfo(const fs::path& fileName) {
    try {
        std::error_code error;
        if (!fs::is_regular_file(fileName, error))
            return;
        std::ofstream file(fileName, std::ios::app | std::ios::binary);
        file << " \r\n \r\n ---- database log ---- \r\n";
        const qarn::TZtStringList& list = DebugList();
        for (int i = 0; i < list.Count(); ++i)
            file << list.Get(i) << "\r\n";
    } catch (...) {
        // A debug log never disturbs the program.
    }
}

// A failed import or export has removed what it copied; the user is told why.

void TDataTypesbase::ImportDatabase() {
    try {
        ImportModels(*this);
    } catch (const std::exception& error) {
        ShowErrorSafely(error.what());
    } catch (...) {
        ShowErrorSafely("TDataTypesbase.ImportDatabase - unknown error");
    }
}

void TDataTypesbase::ExportDatabase(std::int32_t mapId) {
    try {
        ExportModels(*this, mapId);
    } catch (const std::exception& error) {
        ShowErrorSafely(error.what());
    } catch (...) {
        ShowErrorSafely("TDataTypesbase.ExportDatabase - unknown error");
    }
}

// The dialogs that this library does not have yet say so instead of doing
// nothing.

void TDataTypesbase::ArchiveDB() {
    if (IsConnected()) {
        ShowErrorSafely("TDataTypesbase.ArchiveDB - cannot execute in open database");
        return;
    }
    try {
        RunZipProjectDialog();
    } catch (const std::exception& error) {
        ShowErrorSafely(error.what());
    }
}

bool TDataTypesbase::SelectOpen(const fs::path& folder) {
    try {
        Close();
        TProjectSelection selection;
        selection.Caption = "Open Project";
        selection.HelpContext = kSelectOpenHelpContext;
        selection.StartFolder = folder;
        selection.OnOpen = [this](const fs::path& chosen) { return Open(chosen); };
        // The dialog's texts are UTF-8; the identity table keeps stored bytes.
        selection.OnNewDatabase = [this](const fs::path& chosen, const std::string& description) {
            return CreateNewDatabase(chosen, plat::Utf8ToCp1252(description));
        };
        selection.OnCompress = [this](const fs::path& chosen) { return Compress(chosen); };
        selection.OnDecompress = [this](const fs::path& chosen) { return Decompress(chosen); };
        selection.OpenAfterCreate = true;
        return SelectProject(selection);
    } catch (const std::exception& error) {
        ShowErrorSafely(error.what());
        return false;
    }
}

} // namespace db51
