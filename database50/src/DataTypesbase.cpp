#include "db50/DataTypesbase.h"

#include "contracts/db50/Elm_Intf.h"
#include "db50/Db50Library.h"
#include "db50/ImportExport.h"
#include "db50/ProjectDialogs.h"
#include "db50/Res_Pdx.h"
#include "db50/VersionUpdate.h"
#include <plat/Files.h>
#include <qarn/L_Busy.h>
#include <qarn/L_FileUtils.h>
#include <qarn/L_Ini.h>
#include <qarn/L_MsgDlg.h>

namespace db50 {

namespace fs = std::filesystem;

namespace {

// Shows a failure that ends an operation the program called.
void ShowFailure(const std::exception& error) {
    qarn::MessageStrFmt("3|Error|OK||%s", {plat::TFormatArg(std::string(error.what()))});
}

} // namespace

TDataTypesbase::TDataTypesbase(std::string name)
    : TZtWorkDatabase(std::move(name)), ModuleFolder(qarn::GetModuleFolder()) {}

TDataTypesbase::~TDataTypesbase() {
    try {
        if (IsConnected())
            Close();
    } catch (const std::exception&) {
        // The object goes in any case; its connection with it.
    }
}

void TDataTypesbase::Release() {
    delete this;
}

void TDataTypesbase::GetProjectPath(fs::path& path) {
    if (Served() && !UseOwnPath) {
        path = workFolder_;
        return;
    }
    try {
        TZtWorkDatabase::GetProjectPath(path);
    } catch (const std::exception&) {
        path.clear();
    }
}

// --- open ------------------------------------------------------------------------

bool TDataTypesbase::Open(const fs::path& path) {
    try {
        return OpenProject(path);
    } catch (const std::exception& error) {
        ShowFailure(error);
        try {
            Close();
        } catch (const std::exception&) {
        }
        return false;
    }
}

bool TDataTypesbase::OpenProject(const fs::path& path) {
    ResetLastError();
    if (path.empty())
        return false;
    {
        qarn::TLockGuard windowLock;
        Connect(path);
    }
    if (IsDatabaseInUse()) {
        std::error_code error;
        if (fs::is_directory(path, error))
            qarn::MessageStr("3|Open Project|OK||Project is locked by another user.");
        Close();
        return false;
    }
    if (!GetIdTable()->IsValid()) {
        Close();
        return false;
    }
    fs::path folder;
    GetProjectPath(folder);
    LastProjectFolder() = folder.string().substr(0, 128);

    bool opened = false;
    switch (TZtWorkDatabase::GetDatabaseType()) {
    case ptTemporary:
        qarn::MessageStr("3|Open Project|OK||Can't open a temporary project as a normal project.");
        break;
    case ptNormal: {
        const TVersionCheckSteps steps{[this] { return LockDatabase(); },
                                       [this] { UnlockDatabase(); },
                                       [this] { return TZtWorkDatabase::GetDatabaseType(); },
                                       [this] { TZtWorkDatabase::CheckModels(); }};
        if (CheckProjectVersion(folder, ReadDataVersion(folder), steps, ModuleFolder))
            opened = TZtWorkDatabase::Open(path);
        if (opened && plat::IsInsideTempFolder(folder))
            LeaveOutModelResults();
        break;
    }
    case ptCompressed:
        opened = OpenCompressed();
        break;
    default:
        // A project of an unknown type is not left connected.
        break;
    }
    if (!opened) {
        Close();
        return false;
    }
    if (Name() == "ZANLOCAL")
        RememberProjectFolder();
    return true;
}

void TDataTypesbase::RememberProjectFolder() {
    UseOwnPath = true;
    fs::path folder;
    GetProjectPath(folder);
    UseOwnPath = false;
    // A temporary copy (ours or the program's) is nobody's project folder.
    if (plat::IsInsideTempFolder(folder))
        return;
    qarn::TIniFiles ini;
    ini.WriteString("Directories", "DatabaseDir", folder.string(), qarn::imUser);
}

void TDataTypesbase::LeaveOutModelResults() {
    if (auto* results = dynamic_cast<TResTable*>(Tables().ElmTable->GetResTable()))
        results->SetModelResults(false);
}

// --- close -----------------------------------------------------------------------

void TDataTypesbase::Close() {
    try {
        if (workCopy_ || !workFolder_.empty())
            CloseCompressed();
        else
            TZtWorkDatabase::Close();
    } catch (const std::exception& error) {
        ShowFailure(error);
    }
}

// --- identity --------------------------------------------------------------------

void TDataTypesbase::GetDescription(std::string& text) {
    try {
        TZtWorkDatabase::GetDescription(text);
    } catch (const std::exception&) {
        text = "[no project]";
    }
}

// A compressed project answers through the working copy that serves it; a
// normal one from its own identity table; anything else has no identity.
std::int32_t TDataTypesbase::GetDatabaseId() {
    try {
        if (TZtWorkDatabase* copy = Served())
            return copy->GetDatabaseId();
        if (IsConnected() && GetDatabaseType() == ptNormal)
            return TZtWorkDatabase::GetDatabaseId();
    } catch (const std::exception&) {
    }
    return -1;
}

std::int32_t TDataTypesbase::GetDatabaseVersion() {
    try {
        if (TZtWorkDatabase* copy = Served())
            return copy->GetDatabaseVersion();
        if (IsConnected() && GetDatabaseType() == ptNormal)
            return TZtWorkDatabase::GetDatabaseVersion();
    } catch (const std::exception&) {
    }
    return -1;
}

std::int32_t TDataTypesbase::GetDatabaseType() {
    return TZtWorkDatabase::GetDatabaseType();
}

// --- create ----------------------------------------------------------------------

bool TDataTypesbase::CreateNewDatabase(const fs::path& path, const std::string& description) {
    try {
        return CreateProject(path, description);
    } catch (const std::exception& error) {
        ShowFailure(error);
        Close();
        return false;
    }
}

bool TDataTypesbase::CreateProject(const fs::path& path, const std::string& description) {
    ResetLastError();
    if (path.empty())
        return false;
    qarn::TBusyGuard busy;
    // A folder that already holds an identity table of any version, or
    // anything else, is never made into a new project.
    std::error_code error;
    const bool occupied = fs::exists(path, error) && !fs::is_empty(path, error);
    Connect(path);
    if (IsDatabaseInUse()) {
        qarn::MessageStr("3|Create Project|OK||Directory locked, unable to create project.");
        Close();
        return false;
    }
    if (occupied || plat::ResolveExisting(path / "DBID.DB")) {
        qarn::MessageStr("3|Create Project|OK|||||A project already exists in the selected "
                         "directory, unable to create $project.");
        Close();
        return false;
    }
    CreateProjectTables(description);
    return true;
}

// --- models ----------------------------------------------------------------------

bool TDataTypesbase::OpenModel(std::int32_t mapId, std::int32_t mode) {
    try {
        if (TZtWorkDatabase* copy = Served())
            return copy->OpenModel(mapId, mode);
        return TZtWorkDatabase::OpenModel(mapId, mode);
    } catch (const std::exception& error) {
        ShowFailure(error);
        return false;
    }
}

bool TDataTypesbase::CloseModel(std::int32_t mapId) {
    try {
        if (TZtWorkDatabase* copy = Served())
            return copy->CloseModel(mapId);
        return TZtWorkDatabase::CloseModel(mapId);
    } catch (const std::exception& error) {
        ShowFailure(error);
        return false;
    }
}

std::int32_t TDataTypesbase::AddModel(TMapInfo* mapInfo) {
    try {
        if (TZtWorkDatabase* copy = Served())
            return copy->AddModel(mapInfo);
        return TZtWorkDatabase::AddModel(mapInfo);
    } catch (const std::exception& error) {
        ShowFailure(error);
        return -1;
    }
}

// Each operation below is the working copy's while it serves the project.
#define DB50_SERVED(Call)                                                                          \
    if (TZtWorkDatabase* copy = Served())                                                          \
        return copy->Call;                                                                         \
    return TZtWorkDatabase::Call;

TCtlTableInterface* TDataTypesbase::GetCtlTable(){
    DB50_SERVED(GetCtlTable())} TElmTableInterface* TDataTypesbase::GetElmTable(){
    DB50_SERVED(GetElmTable())} TGrpTableInterface* TDataTypesbase::GetGrpTable(){
    DB50_SERVED(GetGrpTable())} TMapTableInterface* TDataTypesbase::GetMapTable(){
    DB50_SERVED(GetMapTable())} TMesTableInterface* TDataTypesbase::GetMesTable(){
    DB50_SERVED(GetMesTable())} TMapMethodTableInterface* TDataTypesbase::GetMapMethodTable(){
    DB50_SERVED(GetMapMethodTable())} TOpenMapTableInterface* TDataTypesbase::GetOpenMapTable() {
    DB50_SERVED(GetOpenMapTable())
}
bool TDataTypesbase::IsModelFree(std::int32_t mapId, std::int32_t mode) {
    DB50_SERVED(IsModelFree(mapId, mode))
}
bool TDataTypesbase::ReleaseModel(std::int32_t mapId, std::int32_t mode){DB50_SERVED(ReleaseModel(
    mapId, mode))} std::int32_t TDataTypesbase::CopyModel(std::int32_t mapId, bool copyResults) {
    DB50_SERVED(CopyModel(mapId, copyResults))
}
bool TDataTypesbase::CopyModels(qarn::TLongIntListCom* ids, bool copyResults) {
    DB50_SERVED(CopyModels(ids, copyResults))
}
bool TDataTypesbase::MoveModel(std::int32_t mapId, std::int32_t parentId) {
    DB50_SERVED(MoveModel(mapId, parentId))
}
bool TDataTypesbase::MoveModels(qarn::TLongIntListCom* ids, std::int32_t parentId) {
    DB50_SERVED(MoveModels(ids, parentId))
}
bool TDataTypesbase::DeleteModel(std::int32_t mapId) {
    DB50_SERVED(DeleteModel(mapId))
}
bool TDataTypesbase::DeleteModels(qarn::TLongIntListCom* ids) {
    DB50_SERVED(DeleteModels(ids))
}
bool TDataTypesbase::IsModelOpen(std::int32_t mapId) {
    DB50_SERVED(IsModelOpen(mapId))
}
void TDataTypesbase::FlushTables(){
    DB50_SERVED(FlushTables())} std::uint8_t TDataTypesbase::GetLastError() {
    DB50_SERVED(GetLastError())
}

#undef DB50_SERVED

// --- verify and repair -----------------------------------------------------------

void TDataTypesbase::ImportDatabase() {
    try {
        ResetLastError();
        ImportModels(*this);
    } catch (const std::exception& error) {
        ShowFailure(error);
    }
}

void TDataTypesbase::ExportDatabase(std::int32_t mapId) {
    try {
        ResetLastError();
        ExportModels(*this, mapId);
    } catch (const std::exception& error) {
        ShowFailure(error);
    }
}

void TDataTypesbase::Repair() {
    try {
        ResetLastError();
        if (IsConnected()) {
            RunRepairDialog(*this, 2, {});
            return;
        }
        fs::path folder;
        GetProjectPath(folder);
        SelectRepair(folder);
    } catch (const std::exception& error) {
        ShowFailure(error);
    }
}

bool TDataTypesbase::SelectOpen(const fs::path& folder) {
    try {
        Close();
        ResetLastError();
        TProjectSelection selection;
        selection.Caption = "Open Project";
        selection.ActionCaption = "&Open";
        selection.HelpContext = 1350;
        selection.StartFolder = folder;
        selection.OnOpen = [this](const fs::path& chosen) { return Open(chosen); };
        selection.OnNewDatabase = [this](const fs::path& chosen, const std::string& description) {
            return CreateNewDatabase(chosen, description);
        };
        selection.OnCompress = [this](const fs::path& chosen) { return Compress(chosen); };
        selection.OnDecompress = [this](const fs::path& chosen) { return Decompress(chosen); };
        return SelectProject(selection);
    } catch (const std::exception& error) {
        ShowFailure(error);
        return false;
    }
}

bool TDataTypesbase::SelectRepair(const fs::path& folder) {
    try {
        ResetLastError();
        TProjectSelection selection;
        selection.Caption = "Verify and Repair Project";
        selection.ActionCaption = "&Repair";
        selection.HelpContext = 1581;
        selection.StartFolder = folder;
        selection.OnOpen = [this](const fs::path& chosen) { return VerifyAndRepair(chosen); };
        return SelectProject(selection);
    } catch (const std::exception& error) {
        ShowFailure(error);
        return false;
    }
}

bool TDataTypesbase::VerifyAndRepair(const fs::path& path) {
    try {
        ResetLastError();
        qarn::TBusyGuard busy;
        if (!IsConnected()) {
            bool done = false;
            if (Open(path))
                done = VerifyAndRepair(path);
            Close();
            return done;
        }
        if (GetDatabaseType() == ptNormal)
            return TZtWorkDatabase::VerifyAndRepair(path);
        return false;
    } catch (const std::exception& error) {
        ShowFailure(error);
        return false;
    }
}

} // namespace db50
