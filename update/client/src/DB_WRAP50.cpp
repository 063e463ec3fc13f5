#include "morvane/DB_WRAP50.h"

#include "contracts/db50/ClipIntf.h"
#include "contracts/db50/DbIntf.h"
#include "contracts/db50/ElemData.h"
#include "contracts/db50/ElmTopRec.h"
#include "contracts/db50/Elm_Intf.h"
#include "contracts/db50/Exports.h"
#include "contracts/db50/TableIntf.h"
#include "contracts/db50/Top_Intf.h"
#include "contracts/program/StatusLineIntf.h"
#include "morvane/ElemBuf50.h"
#include "plat/Exceptions.h"
#include "plat/ScopeExit.h"
#include "plat/Text.h"

#include <dlfcn.h>

namespace morvane {

v50::TDataTypesbaseWrapper* Database50 = nullptr;

void BindDatabase50(const std::filesystem::path& folder, v50::TStatusLineIntf* statusLine,
                    plat::ui::TUiHost* application) {
    const v50::TDb50Exports& exports = v50::LoadDatabase50(folder);
    Database50 = new v50::TDataTypesbaseWrapper(exports.GetZantorDatabase(), exports, statusLine);
    exports.SetStatusLine(statusLine);
    exports.SetApplication(application);
}

void UnbindDatabase50() {
    if (Database50) {
        Database50->Release();
        Database50 = nullptr;
    }
    if (const v50::TDb50Exports* exports = v50::LoadedDatabase50()) {
        exports->SetStatusLine(nullptr);
        exports->SetApplication(nullptr);
    }
}

} // namespace morvane

namespace morvane::v50 {

namespace {

// Kept loaded for the life of the process: the cache and the wrappers hold
// the library's objects until the end.
void* GLibrary = nullptr;
TDb50Exports GExports;

template <typename F> void Bind(F& function, const char* name) {
    function = reinterpret_cast<F>(::dlvsym(GLibrary, name, db50::kDb50SymbolVersion));
    if (!function)
        throw plat::Exception(plat::Format("ZTS_DB50.so does not export %s", {name}));
}

} // namespace

const TDb50Exports& LoadDatabase50(const std::filesystem::path& folder) {
    if (GLibrary)
        return GExports;
    const std::filesystem::path file = folder / "ZTS_DB50.so";
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw plat::Exception(plat::Format("Cannot load %s: %s", {file.string(), ::dlerror()}));
    GLibrary = handle;
    try {
        Bind(GExports.GetZantorDatabase, db50::kGetZantorDatabase);
        Bind(GExports.GetClipboardDatabase, db50::kGetClipboardDatabase);
        Bind(GExports.SetStatusLine, db50::kSetStatusLine);
        Bind(GExports.SetApplication, db50::kSetApplication);
    } catch (...) {
        ::dlclose(handle);
        GLibrary = nullptr;
        GExports = {};
        throw;
    }
    return GExports;
}

const TDb50Exports* LoadedDatabase50() {
    return GLibrary ? &GExports : nullptr;
}

// --- TClipboardWrapper -------------------------------------------------------------

TClipboardWrapper::TClipboardWrapper(const TDb50Exports& exports,
                                     db50::TDataTypesbaseInterface* database)
    : clipboard_(exports.GetClipboardDatabase()) {
    if (clipboard_)
        clipboard_->SetTargetDatabase(database);
}

TClipboardWrapper::~TClipboardWrapper() {
    if (clipboard_)
        clipboard_->Release();
}

void TClipboardWrapper::CopyItems(std::int32_t mapId, qarn::TLongIntListCom* items) {
    clipboard_->CopyItems(mapId, items);
}

qarn::TLongIntListCom* TClipboardWrapper::PasteItems(std::int32_t mapId, std::int32_t groupId,
                                                     std::int32_t offset,
                                                     qarn::TLongIntListCom* deleted,
                                                     std::uint8_t groupMode, bool newIds) {
    return clipboard_->PasteItems(mapId, groupId, offset, deleted, groupMode, newIds);
}

bool TClipboardWrapper::GetHasItems() {
    db50::TClipboardStatus status;
    clipboard_->GetStatus(status);
    return status.Valid != 0;
}

std::int32_t TClipboardWrapper::GetSourceMapId() {
    db50::TClipboardStatus status;
    clipboard_->GetStatus(status);
    return status.MapId;
}

bool TClipboardWrapper::GetSecondFlag() {
    db50::TClipboardStatus status;
    clipboard_->GetStatus(status);
    return status.Kind != 0;
}

// --- TElmTableWrapper ------------------------------------------------------------------

TElmTableWrapper::TElmTableWrapper(TElmTableChanged& tableChanged) {
    tableChanged = [this](db50::TElmTableInterface* table) { SetTable(table); };
}

db50::TTopTableInterface* TElmTableWrapper::GetTopTable() {
    return table_ ? table_->GetTopTable() : nullptr;
}

template <class TLoad>
db50::TElementData* TElmTableWrapper::Load(std::int32_t mapId, std::int32_t elmId, TLoad load) {
    if (mapId == 0 || elmId == 0)
        return nullptr;
    if (db50::TElementData* cached = MapsBuffer50().FindItem(mapId, elmId))
        return cached;
    if (!table_)
        return nullptr;
    // A kid comes with its parent.
    const std::int32_t loadId =
        elmId < 0 ? table_->GetTopTable()->FindKidParent(mapId, elmId) : elmId;
    if (loadId == 0)
        return nullptr;
    db50::TElementData* element = load(mapId, loadId);
    if (!element)
        return nullptr;
    // The cache keeps one object per id: a copy of an element it holds
    // already is given up once its data is taken over.
    db50::TElementData* cached = MapsBuffer50().AddItem(element);
    if (cached != element)
        element->Release();
    return elmId == loadId ? cached : MapsBuffer50().FindItem(mapId, elmId);
}

db50::TElementData* TElmTableWrapper::LoadElement(std::int32_t mapId, std::int32_t elmId) {
    return Load(mapId, elmId, [this](std::int32_t model, std::int32_t loadId) {
        return table_->LoadElement(model, loadId);
    });
}

void TElmTableWrapper::LoadModelRow(const db50::TElmTopRec& record) {
    Load(record.MapId, record.ElmId, [this, &record](std::int32_t model, std::int32_t loadId) {
        return loadId == record.ElmId ? table_->LoadModelRow() : table_->LoadElement(model, loadId);
    });
}

TElementData50List* TElmTableWrapper::GetModelItems(std::int32_t mapId) {
    return MapsBuffer50().GetModelItems(mapId);
}

void LoadModelElements(TElmTableWrapper& elements, TStatusLineIntf& statusLine,
                       std::int32_t mapId) {
    if (!elements.GetTopTable())
        return;
    db50::TElmTableInterface* table = elements.GetTable();
    // The model's rows are counted first, then walked with their elements
    // in one pass over the tables.
    const std::int32_t count = table->BeginModelRead(mapId);
    MapsBuffer50().ReserveItems(mapId, count);
    const std::int32_t handle = statusLine.RestartProgress("Ophalen model items...", count, true);
    const auto endProgress =
        plat::OnScopeExit([&statusLine, handle] { statusLine.EndProgress(handle); });
    const auto endRead = plat::OnScopeExit([table] { table->EndModelRead(); });
    db50::TElmTopRec record;
    for (std::int32_t step = 1; table->NextModelRow(record); ++step) {
        statusLine.StepProgress(handle, step);
        elements.LoadModelRow(record);
    }
}

// --- TDataTypesbaseWrapper -------------------------------------------------------------

TDataTypesbaseWrapper::TDataTypesbaseWrapper(db50::TDataTypesbaseInterface* database,
                                             const TDb50Exports& exports,
                                             TStatusLineIntf* statusLine)
    : database_(database), statusLine_(statusLine) {
    if (!database_)
        throw plat::Exception("The 5.0 library made no project object");
    elmTable_ = std::make_unique<TElmTableWrapper>(tableChanged_);
    clipboard_ = std::make_shared<TClipboardWrapper>(exports, database);
    tableChanged_(database_->GetElmTable());
}

TDataTypesbaseWrapper::~TDataTypesbaseWrapper() = default;

void TDataTypesbaseWrapper::Release() {
    // The clipboard goes first: it points at the project object.
    clipboard_.reset();
    database_->Release();
    delete this;
}

db50::TCtlTableInterface* TDataTypesbaseWrapper::GetCtlTable() {
    return database_->GetCtlTable();
}

db50::TGrpTableInterface* TDataTypesbaseWrapper::GetGrpTable() {
    return database_->GetGrpTable();
}

db50::TMapTableInterface* TDataTypesbaseWrapper::GetMapTable() {
    return database_->GetMapTable();
}

db50::TMapMethodTableInterface* TDataTypesbaseWrapper::GetMapMethodTable() {
    return database_->GetMapMethodTable();
}

TElmTableWrapper* TDataTypesbaseWrapper::GetElmTable() {
    db50::TElmTableInterface* table = database_->GetElmTable();
    if (!table)
        return nullptr;
    tableChanged_(table);
    return elmTable_.get();
}

std::filesystem::path TDataTypesbaseWrapper::GetProjectPath() {
    std::filesystem::path path;
    database_->GetProjectPath(path);
    return path;
}

std::string TDataTypesbaseWrapper::GetDescription() {
    std::string text;
    database_->GetDescription(text);
    return text;
}

std::int32_t TDataTypesbaseWrapper::GetDatabaseType() {
    return database_->GetDatabaseType();
}

bool TDataTypesbaseWrapper::Open(const std::filesystem::path& path) {
    return database_->Open(path);
}

void TDataTypesbaseWrapper::Close() {
    database_->Close();
}

bool TDataTypesbaseWrapper::OpenModel(std::int32_t mapId, std::int32_t mode) {
    if (!database_->OpenModel(mapId, mode))
        return false;
    if (TElmTableWrapper* elements = GetElmTable())
        LoadModelElements(*elements, *statusLine_, mapId);
    return true;
}

bool TDataTypesbaseWrapper::CloseModel(std::int32_t mapId) {
    const bool ok = database_->CloseModel(mapId);
    MapsBuffer50().RemoveModel(mapId);
    return ok;
}

} // namespace morvane::v50
