#include "db51/Elm_Pdx.h"

#include "contracts/db51/GenInfo.h"
#include "contracts/db51/tb_abs.h"
#include "contracts/elements/ElemData.h"
#include "db51/HostStatusLine.h"
#include "db51/ModelFolder.h"
#include "db51/ModelTables.h"
#include "plat/Exceptions.h"
#include "plat/Text.h"
#include "qarn/L_Busy.h"
#include "qarn/ReleasePtr.h"
#include "qarn/SafeClass.h"
#include "repair/ParadoxRepair.h"

namespace db51 {
namespace {

const char kTableName[] = "ELEMENTS";

[[noreturn]] void RaiseInOut(const std::string& text) {
    throw plat::EInOutError(text);
}

bool HasLinks(const morvane::TElementData& item) {
    const TAttributesInfo* attributes = item.GetAttributesInfo();
    return attributes &&
           (attributes->LinkedId1 != 0 || attributes->LinkedId2 != 0 || attributes->LinkedId3 != 0);
}

// The paired id of id in the sorted map, or 0 when map does not hold it.
std::int32_t MappedId(qarn::TLongIntListCom& map, std::int32_t id) {
    int index = 0;
    return map.Find(id, index) ? map.PairedId(index) : 0;
}

// The element table of a project as the library's own work uses it: behind
// the slots other deliverables call, the table that raises its failures.
TElmTableInterface& RaisingTable(TElmTableInterface* table) {
    auto* slots = dynamic_cast<TElmTableSlots*>(table);
    return slots ? slots->Table() : RequireTable(table);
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
    if (MapTypeOf(mapTable_, mapId) != mtModel)
        return;
    auto table = CreateElementTable(mapId);
    table->Create();
    table->Close();
}

void TElmTable::CopyMap(std::int32_t sourceMapId, std::int32_t targetMapId) {
    if (MapTypeOf(mapTable_, sourceMapId) != mtModel)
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
    if (MapTypeOf(mapTable_, mapId) != mtModel)
        return true;
    auto table = CreateElementTable(mapId);
    if (!table->Exists())
        WarnTableMissing(kTableName);
    table->Open();
    open_.emplace(mapId, std::move(table));
    return results_->OpenMap(mapId);
}

void TElmTable::CloseMap(std::int32_t mapId) {
    std::unique_ptr<TBinaryTable> table;
    if (const auto found = open_.find(mapId); found != open_.end()) {
        table = std::move(found->second);
        open_.erase(found);
    }
    results_->CloseMap(mapId);
    // Closed here, not by its destructor, so that a failing last write
    // reaches the caller.
    if (table)
        table->Close();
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
    if (MapTypeOf(mapTable_, mapId) != mtModel)
        return 0;
    return ModelTable(mapId).Count();
}

qarn::TLongIntListCom* TElmTable::GetItemIds(std::int32_t mapId) {
    auto ids = qarn::Adopt(new qarn::TLongIntListCom());
    if (MapTypeOf(mapTable_, mapId) != mtModel)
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
    // Checked and measured before an id is drawn; laid out in the table's room.
    const TElementBlob bytes(*element);
    const bool isNew = element->GetId() == 0;
    const std::int32_t drawn = isNew ? database_.GetNextId() : element->GetId();
    const std::int32_t id = table.WriteBlob(drawn, bytes);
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

qarn::TLongIntListCom* TElmTable::ExportItems(std::int32_t srcMapId, std::int32_t dstMapId,
                                              TDataTypesbaseInterface& dstDatabase) {
    TElementExporter exporter;
    return exporter.Export(srcMapId, dstMapId, dstDatabase, database_.OwnerProject());
}

// --- The slots other deliverables call ---------------------------------------------------

template <typename TWork> bool TElmTableSlots::Guard(TWork&& work) {
    try {
        work();
        return true;
    } catch (const std::exception& error) {
        onFailure_(error.what());
    } catch (...) {
        onFailure_("Unknown error");
    }
    return false;
}

TResTableInterface* TElmTableSlots::GetResTable() {
    return table_.GetResTable();
}

std::int32_t TElmTableSlots::GetItemIdAt(std::int32_t mapId, int index) {
    std::int32_t id = 0;
    Guard([&] { id = table_.GetItemIdAt(mapId, index); });
    return id;
}

int TElmTableSlots::GetItemCount(std::int32_t mapId) {
    int count = 0;
    Guard([&] { count = table_.GetItemCount(mapId); });
    return count;
}

bool TElmTableSlots::OpenMap(std::int32_t mapId) {
    bool opened = false;
    Guard([&] { opened = table_.OpenMap(mapId); });
    return opened;
}

void TElmTableSlots::CloseMap(std::int32_t mapId) {
    Guard([&] { table_.CloseMap(mapId); });
}

void TElmTableSlots::CreateMap(std::int32_t mapId) {
    Guard([&] { table_.CreateMap(mapId); });
}

void TElmTableSlots::CopyMap(std::int32_t sourceMapId, std::int32_t targetMapId) {
    Guard([&] { table_.CopyMap(sourceMapId, targetMapId); });
}

void TElmTableSlots::DeleteMap(std::int32_t mapId) {
    Guard([&] { table_.DeleteMap(mapId); });
}

qarn::TLongIntListCom* TElmTableSlots::GetItemIds(std::int32_t mapId) {
    qarn::TLongIntListCom* ids = nullptr;
    if (Guard([&] { ids = table_.GetItemIds(mapId); }))
        return ids;
    try {
        return new qarn::TLongIntListCom();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool TElmTableSlots::ItemExists(std::int32_t mapId, std::int32_t id) {
    bool exists = false;
    Guard([&] { exists = table_.ItemExists(mapId, id); });
    return exists;
}

std::int32_t TElmTableSlots::SaveItem(std::int32_t mapId, morvane::TElementData* element) {
    std::int32_t id = 0;
    Guard([&] { id = table_.SaveItem(mapId, element); });
    return id;
}

morvane::TElementData* TElmTableSlots::LoadItem(std::int32_t mapId, std::int32_t id) {
    morvane::TElementData* element = nullptr;
    Guard([&] { element = table_.LoadItem(mapId, id); });
    return element;
}

void TElmTableSlots::DeleteItem(std::int32_t mapId, std::int32_t id) {
    Guard([&] { table_.DeleteItem(mapId, id); });
}

// --- Copying the items of a model into another project ------------------------------------

TElementExporter::TElementExporter() {
    idMap_.SetSorted(true);
    restoreMap_.SetSorted(true);
}

qarn::TLongIntListCom* TElementExporter::Export(std::int32_t srcMapId, std::int32_t dstMapId,
                                                TDataTypesbaseInterface& dstDatabase,
                                                TDataTypesbaseInterface& srcDatabase) {
    srcMapId_ = srcMapId;
    dstMapId_ = dstMapId;
    dstDatabase_ = &dstDatabase;
    srcDatabase_ = &srcDatabase;
    linkedItems_.Clear();
    idMap_.Clear();
    restoreMap_.Clear();
    auto exchange = qarn::Adopt(new TExchangeInfo());

    ReadEarlierExchange();
    CopyItems(exchange->IdList());
    FixLinks();
    LeaveExchange(*exchange);

    auto result = qarn::Adopt(new qarn::TLongIntListCom());
    result->AddIds(idMap_);
    return result.release();
}

void TElementExporter::ReadEarlierExchange() {
    TMapTableInterface& maps = RequireTable(srcDatabase_->GetMapTable());
    TMapInfo* info = maps.GetMapInfo(srcMapId_);
    if (!info)
        return;
    TMapDataList& data = info->DataList();
    const int index = data.IndexOf(kExportEntry);
    if (index < 0)
        return;
    plat::TMemoryStream& stream = data.GetItem(index).Stream();
    stream.SetPosition(0);
    auto earlier = qarn::Adopt(new TExchangeInfo());
    if (!earlier->LoadFromStream(stream, srcDatabase_->GetModelFolder(srcMapId_))) {
        // Bookkeeping that does not read restores nothing, now or later.
        data.Delete(index);
        maps.SaveMapInfo(info);
        return;
    }
    if (earlier->DatabaseId != dstDatabase_->GetDatabaseId())
        return;
    TExchangeIDList& pairs = earlier->IdList();
    for (int i = 0; i < pairs.Count(); ++i)
        restoreMap_.AddPair(pairs.TargetIdAt(i), pairs.SourceIdAt(i));
}

void TElementExporter::CopyItems(TExchangeIDList& pairs) {
    TElmTableInterface& source = RaisingTable(srcDatabase_->GetElmTable());
    TElmTableInterface& target = RaisingTable(dstDatabase_->GetElmTable());
    auto ids = qarn::Adopt(source.GetItemIds(srcMapId_));
    for (int i = 0; i < ids->Count(); ++i) {
        const std::int32_t id = ids->Get(i);
        auto item = qarn::Adopt(source.LoadItem(srcMapId_, id));
        qarn::ProcessPendingMessages();
        if (!item)
            continue;
        // An id to restore that the target model holds already (damaged
        // bookkeeping) would overwrite that item: the item gets a new id.
        std::int32_t restored = MappedId(restoreMap_, id);
        if (restored != 0 && target.ItemExists(dstMapId_, restored))
            restored = 0;
        item->SetId(restored);
        const std::int32_t newId = target.SaveItem(dstMapId_, item.get());
        // A table that answers its failures, as the contract's slots do,
        // answers 0 for an item it did not store.
        if (newId == 0)
            throw plat::EWriteError(
                plat::Format("Item %d could not be stored in the target project", {id}));
        if (HasLinks(*item))
            linkedItems_.Add(newId);
        idMap_.AddPair(id, newId);
        pairs.AddPair(id, newId);
    }
}

void TElementExporter::FixLinks() {
    TElmTableInterface& target = RaisingTable(dstDatabase_->GetElmTable());
    for (int i = 0; i < linkedItems_.Count(); ++i) {
        const std::int32_t id = linkedItems_.Get(i);
        auto item = qarn::Adopt(target.LoadItem(dstMapId_, id));
        if (!item)
            throw plat::EReadError(
                plat::Format("Item %d of the copied model does not read back", {id}));
        // A link to an item outside the model has nothing to point at in the
        // target project.
        TAttributesInfo& attributes = *item->GetAttributesInfo();
        for (std::int32_t* linked :
             {&attributes.LinkedId1, &attributes.LinkedId2, &attributes.LinkedId3})
            if (*linked != 0)
                *linked = MappedId(idMap_, *linked);
        if (target.SaveItem(dstMapId_, item.get()) == 0)
            throw plat::EWriteError(
                plat::Format("Item %d could not be stored in the target project", {id}));
    }
}

void TElementExporter::LeaveExchange(TExchangeInfo& exchange) {
    TMapTableInterface& maps = RequireTable(dstDatabase_->GetMapTable());
    TMapInfo* info = maps.GetMapInfo(dstMapId_);
    if (!info)
        throw plat::Exception(plat::Format("Model %d is not in the target project", {dstMapId_}));
    TMapDataList& data = info->DataList();
    if (restoreMap_.Count() > 0) {
        const int index = data.IndexOf(kExportEntry);
        if (index >= 0)
            data.Delete(index);
    } else {
        exchange.SetExport(srcDatabase_->GetDatabaseId(), kExportEntry);
        exchange.DatabaseDescription = srcDatabase_->GetDescription();
        exchange.ModelDescription = info->Description;
        TMapUserData* entry = data.Add(kExportEntry);
        const std::filesystem::path folder = dstDatabase_->GetModelFolder(dstMapId_);
        if (!exchange.SaveToStream(entry->Stream(), folder)) {
            data.Delete(data.IndexOf(kExportEntry));
            throw plat::EWriteError(plat::Format("Unable to write export info file %s",
                                                 {(folder / kExportEntry).string() + ".eid"}));
        }
    }
    maps.SaveMapInfo(info);
}

} // namespace db51
