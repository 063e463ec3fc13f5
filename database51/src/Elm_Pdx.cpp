#include "db51/Elm_Pdx.h"

#include "db51/HostStatusLine.h"
#include "db51/ModelTables.h"
#include "db51/tb_abs.h"
#include "morvane/ElemData.h"
#include "plat/Exceptions.h"
#include "plat/Text.h"
#include "qarn/SafeClass.h"
#include "repair/ParadoxRepair.h"

namespace db51 {
namespace {

const char kTableName[] = "ELEMENTS";

[[noreturn]] void RaiseInOut(const std::string& text) {
    throw plat::EInOutError(text);
}

} // namespace

TElmTable::TElmTable(TTableDatabase& database, TMapTableInterface& mapTable,
                     std::unique_ptr<TElementResults> results)
    : database_(database), mapTable_(mapTable),
      results_(results ? std::move(results) : CreateElementResults(database)) {}

// Closing the result tables of a model may fail; a destructor cannot pass
// that on, so the element files are closed and such failures dropped.
TElmTable::~TElmTable() {
    while (!open_.empty()) {
        const std::int32_t mapId = open_.begin()->first;
        open_.erase(open_.begin());
        try {
            results_->CloseMap(mapId);
        } catch (const std::exception&) {
        }
    }
}

void TElmTable::Release() {
    delete this;
}

TResTableInterface* TElmTable::GetResTable() {
    return results_->GetResTable();
}

// --- Files ---------------------------------------------------------------------------

std::filesystem::path TElmTable::ElementPath(std::int32_t mapId) {
    return ModelFile(database_.GetProjectPath(), kTableName, mapId);
}

std::unique_ptr<TBinaryTable> TElmTable::CreateElementTable(std::int32_t mapId) {
    if (IsMapOpen(mapId))
        RaiseInOut("TElmTable.CreateElementTable - Table is already in use. Unable to open");
    auto* progress = new TProgressDisplay();
    progress->SetHandlers(
        [this] {
            if (TStatusLineAbstract* statusLine = HostStatusLine())
                statusLine->EndProgress(progressHandle_);
        },
        [this](int position) {
            if (TStatusLineAbstract* statusLine = HostStatusLine())
                statusLine->StepProgress(progressHandle_, position, false);
        },
        [this](int max, const std::string& caption) {
            if (TStatusLineAbstract* statusLine = HostStatusLine())
                progressHandle_ = statusLine->BeginProgress(caption, max, true);
        });
    return std::make_unique<TBinaryTable>(ElementPath(mapId), true, progress);
}

void TElmTable::CreateMap(std::int32_t mapId) {
    if (mapTable_.GetMapType(mapId) != mtModel)
        return;
    auto table = CreateElementTable(mapId);
    table->Open();
    table->Close();
}

void TElmTable::CopyMap(std::int32_t sourceMapId, std::int32_t targetMapId) {
    if (mapTable_.GetMapType(sourceMapId) != mtModel)
        return;
    auto source = CreateElementTable(sourceMapId);
    if (!source->Exists())
        RaiseInOut("TElmTable.CopyMap - Element table not found. Unable to copy elements");
    source->CopyTo(ElementPath(targetMapId));
}

void TElmTable::DeleteMap(std::int32_t mapId) {
    CreateElementTable(mapId)->DeleteTable();
    results_->DeleteMap(mapId);
}

// --- Open models -----------------------------------------------------------------------

bool TElmTable::OpenMap(std::int32_t mapId) {
    if (mapTable_.GetMapType(mapId) != mtModel)
        return true;
    auto table = CreateElementTable(mapId);
    if (!table->Exists())
        WarnTableMissing(kTableName);
    table->Open();
    open_.emplace(mapId, std::move(table));
    return results_->OpenMap(mapId);
}

void TElmTable::CloseMap(std::int32_t mapId) {
    open_.erase(mapId);
    results_->CloseMap(mapId);
}

TBinaryTable& TElmTable::ModelTable(std::int32_t mapId) {
    const auto found = open_.find(mapId);
    if (found == open_.end())
        qarn::RaiseListIndexError(-1);
    return *found->second;
}

std::int32_t TElmTable::GetItemIdAt(std::int32_t mapId, int index) {
    return ModelTable(mapId).IdAt(index);
}

int TElmTable::GetItemCount(std::int32_t mapId) {
    if (mapTable_.GetMapType(mapId) != mtModel)
        return 0;
    return ModelTable(mapId).Count();
}

qarn::TLongIntListCom* TElmTable::GetItemIds(std::int32_t mapId) {
    auto ids = qarn::Adopt(new qarn::TLongIntListCom());
    if (mapTable_.GetMapType(mapId) != mtModel)
        return ids.release();
    TBinaryTable& table = ModelTable(mapId);
    ids->SetCapacity(table.Count());
    for (int i = 0; i < table.Count(); ++i)
        ids->Add(table.IdAt(i));
    return ids.release();
}

bool TElmTable::ItemExists(std::int32_t mapId, std::int32_t id) {
    return ModelTable(mapId).BlobExists(id);
}

// --- Items ------------------------------------------------------------------------------

std::int32_t TElmTable::SaveItem(std::int32_t mapId, morvane::TElementData* element) {
    TBinaryTable& table = ModelTable(mapId);
    auto blob = streamer_.WriteElement(*element);
    const bool isNew = blob->Id == 0;
    if (isNew)
        blob->Id = database_.GetNextId();
    const std::int32_t drawn = blob->Id;
    const std::int32_t id = table.WriteBlob(*blob);
    element->SetId(id);
    // An id the table chose itself (the counter gave none) must not come
    // from the counter later.
    if (!isNew || drawn < id)
        database_.UpdateLastId(id);
    return id;
}

morvane::TElementData* TElmTable::LoadItem(std::int32_t mapId, std::int32_t id) {
    auto blob = ModelTable(mapId).ReadBlob(id);
    if (!blob)
        return nullptr;
    return streamer_.ReadElement(*blob).release();
}

void TElmTable::DeleteItem(std::int32_t mapId, std::int32_t id) {
    ModelTable(mapId).DeleteBlob(id);
    if (OnDeleteItem)
        OnDeleteItem(mapId, id);
}

// --- The project's tables ---------------------------------------------------------------

void TElmTable::CreateResultTable() {
    results_->CreateTable();
}

void TElmTable::OpenTables() {
    results_->OpenTable();
}

void TElmTable::CloseTables() {
    while (!open_.empty())
        CloseMap(open_.begin()->first);
    results_->CloseTable();
}

void TElmTable::FlushTables() {
    results_->FlushTable();
}

void TElmTable::DeleteTables() {
    ForEachModel(mapTable_,
                 [this](std::int32_t mapId) { CreateElementTable(mapId)->DeleteTable(); });
    results_->DeleteTable();
}

bool TElmTable::Pack(repair::TParadoxRepair& repair) {
    if (!open_.empty())
        RaiseInOut("TElmTable.Pack - Tables in use. Unable to pack data");
    ForEachModel(mapTable_, [&](std::int32_t mapId) {
        const std::filesystem::path path = ElementPath(mapId);
        if (repair.OnLog)
            repair.OnLog(plat::Format("Packing table (%s)...", {path.string()}));
        TBinaryTable table(path);
        if (table.Exists()) {
            table.Pack();
            table.Close();
        }
    });
    results_->RegenerateResultTables(repair);
    return true;
}

bool TElmTable::Verify(repair::TParadoxRepair& repair) {
    return results_->VerifyResultTables(repair);
}

} // namespace db51
