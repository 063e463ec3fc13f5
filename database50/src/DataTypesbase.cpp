#include "db50/DataTypesbase.h"

#include "db50/Db50Library.h"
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
void ShowFailure(const std::exception& Error) {
    qarn::MessageStrFmt("3|Error|OK||%s", {plat::TFormatArg(std::string(Error.what()))});
}

bool IsInside(const fs::path& Path, const fs::path& Folder) {
    std::error_code error;
    const fs::path path = fs::weakly_canonical(Path, error);
    const fs::path folder = fs::weakly_canonical(Folder, error);
    const auto [end, rest] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return !folder.empty() && end == folder.end();
}

} // namespace

TDataTypesbase::TDataTypesbase(std::string Name)
    : TZtWorkDatabase(std::move(Name)), ModuleFolder(qarn::GetApplicationFolder()) {}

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

void TDataTypesbase::GetProjectPath(fs::path& Path) {
    if (Served() && !UseOwnPath) {
        Path = WorkFolder;
        return;
    }
    try {
        TZtWorkDatabase::GetProjectPath(Path);
    } catch (const std::exception&) {
        Path.clear();
    }
}

// --- open ------------------------------------------------------------------------

bool TDataTypesbase::Open(const fs::path& Path) {
    try {
        return OpenProject(Path);
    } catch (const std::exception& error) {
        ShowFailure(error);
        try {
            Close();
        } catch (const std::exception&) {
        }
        return false;
    }
}

bool TDataTypesbase::OpenProject(const fs::path& Path) {
    ResetLastError();
    if (Path.empty())
        return false;
    {
        qarn::TLockGuard windowLock;
        Connect(Path);
    }
    if (IsDatabaseInUse()) {
        std::error_code error;
        if (fs::is_directory(Path, error))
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
            opened = TZtWorkDatabase::Open(Path);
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
    if (IsInside(folder, plat::ProcessTempFolder()))
        return;
    qarn::TIniFiles ini;
    ini.WriteString("Directories", "DatabaseDir", folder.string(), qarn::imUser);
}

// --- close -----------------------------------------------------------------------

void TDataTypesbase::Close() {
    try {
        if (WorkCopy || !WorkFolder.empty())
            CloseCompressed();
        else
            TZtWorkDatabase::Close();
    } catch (const std::exception& error) {
        ShowFailure(error);
    }
}

// --- identity --------------------------------------------------------------------

void TDataTypesbase::GetDescription(std::string& Text) {
    try {
        TZtWorkDatabase::GetDescription(Text);
    } catch (const std::exception&) {
        Text = "[no project]";
    }
}

std::int32_t TDataTypesbase::GetDatabaseId() {
    try {
        if (IsConnected() && GetDatabaseType() == ptNormal)
            return TZtWorkDatabase::GetDatabaseId();
    } catch (const std::exception&) {
    }
    return -1;
}

std::int32_t TDataTypesbase::GetDatabaseVersion() {
    try {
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

bool TDataTypesbase::CreateNewDatabase(const fs::path& Path, const std::string& Description) {
    try {
        return CreateProject(Path, Description);
    } catch (const std::exception& error) {
        ShowFailure(error);
        Close();
        return false;
    }
}

bool TDataTypesbase::CreateProject(const fs::path& Path, const std::string& Description) {
    ResetLastError();
    if (Path.empty())
        return false;
    qarn::TBusyGuard busy;
    // A folder that already holds an identity table of any version, or
    // anything else, is never made into a new project.
    std::error_code error;
    const bool occupied = fs::exists(Path, error) && !fs::is_empty(Path, error);
    Connect(Path);
    if (IsDatabaseInUse()) {
        qarn::MessageStr("3|Create Project|OK||Directory locked, unable to create project.");
        Close();
        return false;
    }
    if (occupied || plat::ResolveExisting(Path / "DBID.DB")) {
        qarn::MessageStr("3|Create Project|OK|||||A project already exists in the selected "
                         "directory, unable to create $project.");
        Close();
        return false;
    }
    CreateProjectTables(Description);
    return true;
}

// --- models ----------------------------------------------------------------------

bool TDataTypesbase::OpenModel(std::int32_t MapId, std::int32_t Mode) {
    try {
        if (TZtWorkDatabase* copy = Served())
            return copy->OpenModel(MapId, Mode);
        return TZtWorkDatabase::OpenModel(MapId, Mode);
    } catch (const std::exception& error) {
        ShowFailure(error);
        return false;
    }
}

bool TDataTypesbase::CloseModel(std::int32_t MapId) {
    try {
        if (TZtWorkDatabase* copy = Served())
            return copy->CloseModel(MapId);
        return TZtWorkDatabase::CloseModel(MapId);
    } catch (const std::exception& error) {
        ShowFailure(error);
        return false;
    }
}

std::int32_t TDataTypesbase::AddModel(TMapInfo* MapInfo) {
    try {
        if (TZtWorkDatabase* copy = Served())
            return copy->AddModel(MapInfo);
        return TZtWorkDatabase::AddModel(MapInfo);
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
bool TDataTypesbase::IsModelFree(std::int32_t MapId, std::int32_t Mode) {
    DB50_SERVED(IsModelFree(MapId, Mode))
}
bool TDataTypesbase::ReleaseModel(std::int32_t MapId, std::int32_t Mode){DB50_SERVED(ReleaseModel(
    MapId, Mode))} std::int32_t TDataTypesbase::CopyModel(std::int32_t MapId, bool CopyResults) {
    DB50_SERVED(CopyModel(MapId, CopyResults))
}
bool TDataTypesbase::CopyModels(qarn::TLongIntListCom* Ids, bool CopyResults) {
    DB50_SERVED(CopyModels(Ids, CopyResults))
}
bool TDataTypesbase::MoveModel(std::int32_t MapId, std::int32_t ParentId) {
    DB50_SERVED(MoveModel(MapId, ParentId))
}
bool TDataTypesbase::MoveModels(qarn::TLongIntListCom* Ids, std::int32_t ParentId) {
    DB50_SERVED(MoveModels(Ids, ParentId))
}
bool TDataTypesbase::DeleteModel(std::int32_t MapId) {
    DB50_SERVED(DeleteModel(MapId))
}
bool TDataTypesbase::DeleteModels(qarn::TLongIntListCom* Ids) {
    DB50_SERVED(DeleteModels(Ids))
}
bool TDataTypesbase::IsModelOpen(std::int32_t MapId) {
    DB50_SERVED(IsModelOpen(MapId))
}
void TDataTypesbase::FlushTables(){
    DB50_SERVED(FlushTables())} std::uint8_t TDataTypesbase::GetLastError() {
    DB50_SERVED(GetLastError())
}

#undef DB50_SERVED

// --- verify and repair -----------------------------------------------------------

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

bool TDataTypesbase::VerifyAndRepair(const fs::path& Path) {
    try {
        ResetLastError();
        qarn::TBusyGuard busy;
        if (!IsConnected()) {
            bool done = false;
            if (Open(Path))
                done = VerifyAndRepair(Path);
            Close();
            return done;
        }
        if (GetDatabaseType() == ptNormal)
            return TZtWorkDatabase::VerifyAndRepair(Path);
        return false;
    } catch (const std::exception& error) {
        ShowFailure(error);
        return false;
    }
}

} // namespace db50
