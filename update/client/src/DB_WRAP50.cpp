#include "morvane/DB_WRAP50.h"

#include "db50/ClipIntf.h"
#include "db50/DbIntf.h"
#include "db50/ElemData.h"
#include "db50/ElmTopRec.h"
#include "db50/Elm_Intf.h"
#include "db50/Exports.h"
#include "db50/TableIntf.h"
#include "db50/Top_Intf.h"
#include "morvane/ElemBuf50.h"
#include "morvane/StatusLineIntf.h"
#include "plat/Exceptions.h"
#include "plat/Text.h"

#include <dlfcn.h>

namespace morvane {

v50::TDataTypesbaseWrapper* Database50 = nullptr;

void BindDatabase50(const std::filesystem::path& Folder, v50::TStatusLineIntf* StatusLine,
                    plat::ui::TUiHost* Application) {
    const v50::TDb50Exports& Exports = v50::LoadDatabase50(Folder);
    Database50 = new v50::TDataTypesbaseWrapper(Exports.GetZantorDatabase(), Exports, StatusLine);
    Exports.SetStatusLine(StatusLine);
    Exports.SetApplication(Application);
}

} // namespace morvane

namespace morvane::v50 {

namespace {

// Kept loaded for the life of the process: the cache and the wrappers hold
// the library's objects until the end.
void* GLibrary = nullptr;
TDb50Exports GExports;

template <typename F> void Bind(F& Function, const char* Name) {
    Function = reinterpret_cast<F>(::dlvsym(GLibrary, Name, db50::kDb50SymbolVersion));
    if (!Function)
        throw plat::Exception(plat::Format("ZTS_DB50.so does not export %s", {Name}));
}

} // namespace

const TDb50Exports& LoadDatabase50(const std::filesystem::path& Folder) {
    if (GLibrary)
        return GExports;
    const std::filesystem::path File = Folder / "ZTS_DB50.so";
    void* Handle = ::dlopen(File.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!Handle)
        throw plat::Exception(plat::Format("Cannot load %s: %s", {File.string(), ::dlerror()}));
    GLibrary = Handle;
    try {
        Bind(GExports.GetZantorDatabase, db50::kGetZantorDatabase);
        Bind(GExports.GetClipboardDatabase, db50::kGetClipboardDatabase);
        Bind(GExports.SetStatusLine, db50::kSetStatusLine);
        Bind(GExports.SetApplication, db50::kSetApplication);
    } catch (...) {
        ::dlclose(Handle);
        GLibrary = nullptr;
        GExports = {};
        throw;
    }
    return GExports;
}

// --- TClipboardWrapper -------------------------------------------------------------

TClipboardWrapper::TClipboardWrapper(const TDb50Exports& Exports,
                                     db50::TDataTypesbaseInterface* Database)
    : FClipboard(Exports.GetClipboardDatabase()) {
    if (FClipboard)
        FClipboard->SetTargetDatabase(Database);
}

TClipboardWrapper::~TClipboardWrapper() {
    if (FClipboard)
        FClipboard->Release();
}

void TClipboardWrapper::CopyItems(std::int32_t MapId, qarn::TLongIntListCom* Items) {
    FClipboard->CopyItems(MapId, Items);
}

qarn::TLongIntListCom* TClipboardWrapper::PasteItems(std::int32_t MapId, std::int32_t GroupId,
                                                     std::int32_t Offset,
                                                     qarn::TLongIntListCom* Deleted,
                                                     std::uint8_t GroupMode, bool NewIds) {
    return FClipboard->PasteItems(MapId, GroupId, Offset, Deleted, GroupMode, NewIds);
}

bool TClipboardWrapper::GetHasItems() {
    db50::TClipboardStatus Status;
    FClipboard->GetStatus(Status);
    return Status.Valid != 0;
}

std::int32_t TClipboardWrapper::GetSourceMapId() {
    db50::TClipboardStatus Status;
    FClipboard->GetStatus(Status);
    return Status.MapId;
}

bool TClipboardWrapper::GetSecondFlag() {
    db50::TClipboardStatus Status;
    FClipboard->GetStatus(Status);
    return Status.Kind != 0;
}

// --- TElmTableWrapper ------------------------------------------------------------------

TElmTableWrapper::TElmTableWrapper(TElmTableChanged& TableChanged) {
    TableChanged = [this](db50::TElmTableInterface* Table) { SetTable(Table); };
}

db50::TTopTableInterface* TElmTableWrapper::GetTopTable() {
    return FTable ? FTable->GetTopTable() : nullptr;
}

db50::TElementData* TElmTableWrapper::LoadElement(std::int32_t MapId, std::int32_t ElmId) {
    if (MapId == 0 || ElmId == 0)
        return nullptr;
    if (db50::TElementData* Cached = MapsBuffer50().FindItem(MapId, ElmId))
        return Cached;
    if (!FTable)
        return nullptr;
    // A kid comes with its parent.
    const std::int32_t LoadId =
        ElmId < 0 ? FTable->GetTopTable()->FindKidParent(MapId, ElmId) : ElmId;
    if (LoadId == 0)
        return nullptr;
    db50::TElementData* Element = FTable->LoadElement(MapId, LoadId);
    if (!Element)
        return nullptr;
    // The cache keeps one object per id: a copy of an element it holds
    // already is given up once its data is taken over.
    if (MapsBuffer50().AddItem(Element) != Element)
        Element->Release();
    return MapsBuffer50().FindItem(MapId, ElmId);
}

TElementData50List* TElmTableWrapper::GetModelItems(std::int32_t MapId) {
    return MapsBuffer50().GetModelItems(MapId);
}

void LoadModelElements(TElmTableWrapper& Elements, TStatusLineIntf& StatusLine,
                       std::int32_t MapId) {
    db50::TTopTableInterface* Top = Elements.GetTopTable();
    if (!Top)
        return;
    const std::int32_t Count = Top->GetElementCount(MapId);
    const std::int32_t Handle = StatusLine.RestartProgress("Ophalen model items...", Count, true);
    try {
        Top->FirstElement(MapId);
        db50::TElmTopRec Record;
        for (std::int32_t Step = 1; Top->NextElement(Record); ++Step) {
            StatusLine.StepProgress(Handle, Step);
            Elements.LoadElement(Record.MapId, Record.ElmId);
        }
        Top->EndElements();
    } catch (...) {
        Top->EndElements();
        StatusLine.EndProgress(Handle);
        throw;
    }
    StatusLine.EndProgress(Handle);
}

// --- TDataTypesbaseWrapper -------------------------------------------------------------

TDataTypesbaseWrapper::TDataTypesbaseWrapper(db50::TDataTypesbaseInterface* Database,
                                             const TDb50Exports& Exports,
                                             TStatusLineIntf* StatusLine)
    : FDatabase(Database), FStatusLine(StatusLine) {
    if (!FDatabase)
        throw plat::Exception("The 5.0 library made no project object");
    FElmTable = std::make_unique<TElmTableWrapper>(FTableChanged);
    FClipboard = std::make_shared<TClipboardWrapper>(Exports, Database);
    FTableChanged(FDatabase->GetElmTable());
}

TDataTypesbaseWrapper::~TDataTypesbaseWrapper() = default;

void TDataTypesbaseWrapper::Release() {
    // The clipboard goes first: it points at the project object.
    FClipboard.reset();
    FDatabase->Release();
    delete this;
}

db50::TCtlTableInterface* TDataTypesbaseWrapper::GetCtlTable() {
    return FDatabase->GetCtlTable();
}

db50::TGrpTableInterface* TDataTypesbaseWrapper::GetGrpTable() {
    return FDatabase->GetGrpTable();
}

db50::TMapTableInterface* TDataTypesbaseWrapper::GetMapTable() {
    return FDatabase->GetMapTable();
}

db50::TMapMethodTableInterface* TDataTypesbaseWrapper::GetMapMethodTable() {
    return FDatabase->GetMapMethodTable();
}

TElmTableWrapper* TDataTypesbaseWrapper::GetElmTable() {
    db50::TElmTableInterface* Table = FDatabase->GetElmTable();
    if (!Table)
        return nullptr;
    FTableChanged(Table);
    return FElmTable.get();
}

std::filesystem::path TDataTypesbaseWrapper::GetProjectPath() {
    return FDatabase->ProjectPath();
}

std::string TDataTypesbaseWrapper::GetDescription() {
    std::string Text;
    FDatabase->GetDescription(Text);
    return Text;
}

std::int32_t TDataTypesbaseWrapper::GetDatabaseType() {
    return FDatabase->GetDatabaseType();
}

bool TDataTypesbaseWrapper::Open(const std::filesystem::path& Path) {
    return FDatabase->Open(Path);
}

void TDataTypesbaseWrapper::Close() {
    FDatabase->Close();
}

bool TDataTypesbaseWrapper::OpenModel(std::int32_t MapId, std::int32_t Mode) {
    if (!FDatabase->OpenModel(MapId, Mode))
        return false;
    if (TElmTableWrapper* Elements = GetElmTable())
        LoadModelElements(*Elements, *FStatusLine, MapId);
    return true;
}

bool TDataTypesbaseWrapper::CloseModel(std::int32_t MapId) {
    const bool Ok = FDatabase->CloseModel(MapId);
    MapsBuffer50().RemoveModel(MapId);
    return Ok;
}

} // namespace morvane::v50
