#include "morvane/DB_WRAP.h"

#include "appc/ModelInfo.h"
#include "contracts/db51/Elm_Intf.h"
#include "contracts/db51/Exports.h"
#include "contracts/db51/GenInfo.h"
#include "contracts/db51/Map_Intf.h"
#include "contracts/db51/ModelInfo.h"
#include "contracts/elements/ElemData.h"
#include "contracts/program/StatusLineIntf.h"
#include "defs/Defs.h"
#include "morvane/ElemBuf.h"
#include "morvane/MainHub.h"
#include "morvane/MethList.h"
#include "morvane/ZTaElement.h"
#include "plat/Exceptions.h"
#include "plat/ScopeExit.h"
#include "plat/Text.h"
#include "plat/ui/MessagePresenter.h"
#include "qarn/L_Busy.h"
#include "qarn/L_Identity.h"
#include "qarn/L_MsgDlg.h"
#include "qarn/ReleasePtr.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace morvane {

TDataTypesbaseWrapper* Database51 = nullptr;

namespace {

// State bits that make an item's stored results invalid in every case: its
// geometry, attributes or kids changed.
constexpr std::uint8_t kMajorChange = 0xAE;
constexpr std::uint8_t kSourceChange = 0x10;
// How far, in metres, an item may lie from the rest of its model.
constexpr double kFarDistance = 5000000.0;

enum : std::uint8_t { ecSource = 0, ecReceiver = 1, ecArea = 2, ecHeight = 3 };

// The ids a parent's recorded kid range covers.
std::vector<std::int32_t> RecordedKidIds(std::int32_t mapId, std::int32_t parentId) {
    std::vector<std::int32_t> ids;
    if (const TElementKidInfo* info = MapsBuffer51().GetKidInfo(mapId, parentId))
        for (std::int32_t k = 0; k < info->KidCount; ++k)
            ids.push_back(info->FirstKidId - k);
    return ids;
}

std::string ShortNameOf(TElementData& item) {
    return item.HasElmInfo() ? item.GetElmInfo()->ShortName() : std::string();
}

} // namespace

// --- TElmTableWrapper ------------------------------------------------------------

TElmTableWrapper::TElmTableWrapper(TElmTableChanged& tableChanged) {
    hubMethod_.reset(MainComHub().RegisterNotifyActiveModelChanged(
        [this](std::int32_t mapId) { SetActiveModel(mapId); }));
    tableChanged = [this](db51::TElmTableInterface* table) { SetTable(table); };
}

TElmTableWrapper::~TElmTableWrapper() {
    ReleaseModelElement();
}

void TElmTableWrapper::ReleaseModelElement() {
    if (modelElement_)
        modelElement_->Release();
    modelElement_ = nullptr;
}

db51::TResTableInterface* TElmTableWrapper::GetResTable() {
    return table_ ? table_->GetResTable() : nullptr;
}

void TElmTableWrapper::ClearGroupResults(std::int32_t mapId) {
    if (db51::TResTableInterface* results = GetResTable())
        results->ClearGroupResults(mapId);
}

void TElmTableWrapper::ClearResults(std::int32_t mapId) {
    if (db51::TResTableInterface* results = GetResTable())
        results->ClearResults(mapId);
}

void TElmTableWrapper::WriteTransmission(const db51::TTransmissionRec& record) {
    if (db51::TResTableInterface* results = GetResTable())
        results->WriteTransmission(record);
}

std::int32_t TElmTableWrapper::GetItemIdAt(std::int32_t mapId, int index) {
    return table_->GetItemIdAt(mapId, index);
}

int TElmTableWrapper::GetItemCount(std::int32_t mapId) {
    return table_->GetItemCount(mapId);
}

void TElmTableWrapper::ReserveItems(std::int32_t mapId, int count) {
    MapsBuffer51().ReserveItems(mapId, count);
}

plat::TObjectArena& TElmTableWrapper::ModelArena(std::int32_t mapId) {
    return MapsBuffer51().ModelArena(mapId);
}

TElementDataList* TElmTableWrapper::GetModelItems(std::int32_t mapId) {
    return MapsBuffer51().GetModelItems(mapId);
}

TElementDataList* TElmTableWrapper::GetItemsOfType(std::int32_t mapId, std::uint16_t type) {
    return MapsBuffer51().GetItemsOfType(mapId, type);
}

TElementDataList* TElmTableWrapper::GetItemsInGroup(std::int32_t mapId, std::int32_t groupId) {
    return MapsBuffer51().GetItemsInGroup(mapId, groupId);
}

TElementDataList* TElmTableWrapper::GetItemsOfTypeInGroup(std::int32_t mapId, std::int32_t groupId,
                                                          std::uint16_t type) {
    return MapsBuffer51().GetItemsOfTypeInGroup(mapId, groupId, type);
}

void TElmTableWrapper::UpdateModelElement() {
    if (modelElement_ && modelElement_->GetModelId() == currentModelId_)
        return;
    ReleaseModelElement();
    if (currentModelId_ > 0)
        modelElement_ = GetZTaElementObject(currentModelId_);
}

TElementData* TElmTableWrapper::LoadItem(std::int32_t mapId, std::int32_t id) {
    if (mapId == 0 || id == 0)
        return nullptr;
    if (TElementData* cached = MapsBuffer51().FindItem(mapId, id))
        return cached;
    // Kids are never read on their own: they come with their parent.
    if (id < 0 || !table_ || !table_->ItemExists(mapId, id))
        return nullptr;
    TElementData* item = table_->LoadItem(mapId, id);
    if (!item)
        return nullptr;
    item = MapsBuffer51().AddItem(mapId, item);
    currentModelId_ = mapId;
    UpdateModelElement();
    CheckLoadedItem(mapId, item);
    return MapsBuffer51().FindItem(mapId, id);
}

void TElmTableWrapper::CheckLoadedItem(std::int32_t mapId, TElementData* item) {
    const std::uint16_t methodId = modelElement_ ? modelElement_->MethodId : 0;
    if (!method_ || GetMethodId(*method_) != methodId)
        method_ = MethodList ? MethodList->FindMethod(methodId) : nullptr;
    // A model whose method no loaded plug-in serves keeps its items as read.
    if (!method_)
        return;
    const int kids = item->KidCount();
    method_->CheckItem(modelElement_, item);
    if (item->KidCount() != kids) {
        item->SetState(item->GetState() | isKidIdsToRenumber);
        SaveItem(mapId, item);
    }
}

std::int32_t TElmTableWrapper::SaveItem(std::int32_t mapId, TElementData* item) {
    Store(mapId, item, true);
    return item->GetId();
}

TElementData* TElmTableWrapper::SaveItemOfNewModel(std::int32_t mapId, TElementData* item) {
    if (TElementData* kept = Store(mapId, item, false))
        return kept;
    return MapsBuffer51().FindItem(mapId, item->GetId());
}

TElementData* TElmTableWrapper::Store(std::int32_t mapId, TElementData* item, bool clearResults) {
    if (item->GetState() == 0 && item->GetId() != 0)
        return nullptr;
    if (mapId == activeModelId_)
        MainComHub().NotifyItemChanged(item);
    if (clearResults)
        ClearItemResults(mapId, item);
    RenumberKids(mapId, item);
    // The library answers 0 for an item it did not store; it keeps the
    // reason, which the project's close answers and shows.
    const std::int32_t id = table_->SaveItem(mapId, item);
    if (id == 0)
        throw plat::EWriteError(
            plat::Format("Item %d of model %d was not stored", {item->GetId(), mapId}));
    item->SetId(id);
    TElementData* kept = MapsBuffer51().AddItem(mapId, item);
    item->SetState(0);
    return kept;
}

void TElmTableWrapper::ClearItemResults(std::int32_t mapId, TElementData* item) {
    const std::int32_t id = item->GetId();
    const std::uint8_t state = item->GetState();
    if ((id > 0 && state == 0) || id < 0)
        return;
    db51::TResTableInterface* results = GetResTable();
    if (!results)
        return;
    const bool major = (state & kMajorChange) != 0 || id == 0;
    const bool grouped = (state & isGroupChanged) != 0;
    const bool sourceChange = (state & kSourceChange) != 0;
    switch (GetElementCat(item->ItemType)) {
    case ecSource: {
        if (!major && !grouped && !sourceChange)
            return;
        results->ClearGroupResults(mapId);
        if (!major && !sourceChange)
            return;
        std::vector<std::int32_t> ids{id};
        for (std::int32_t kidId : RecordedKidIds(mapId, id))
            ids.push_back(kidId);
        for (std::int32_t sourceId : ids) {
            results->DeleteSourceResults(mapId, sourceId);
            if (major)
                results->DeleteSourceTransmissions(mapId, sourceId);
        }
        break;
    }
    case ecReceiver: {
        if (id == 0 || (!major && !grouped))
            return;
        std::vector<std::int32_t> ids{id};
        for (std::int32_t kidId : RecordedKidIds(mapId, id))
            ids.push_back(kidId);
        for (std::int32_t receiverId : ids) {
            results->DeleteReceiverResults(mapId, receiverId);
            results->DeleteReceiverTransmissions(mapId, receiverId);
        }
        break;
    }
    case ecArea:
    case ecHeight:
        if (major) {
            results->ClearResults(mapId);
            results->ClearTransmissions(mapId);
        }
        break;
    default:
        break;
    }
}

void TElmTableWrapper::RenumberKids(std::int32_t mapId, TElementData* item) {
    const std::uint8_t state = item->GetState();
    // An item without kid slots has no range to give: only the request to
    // renumber goes.
    if (!item->HasKidSlots()) {
        if (state & isKidIdsToRenumber)
            item->SetState(state & ~isKidIdsToRenumber);
        return;
    }
    const std::int32_t id = item->GetId();
    std::int32_t first = item->GetFirstKidId();
    if (!(state & isKidIdsToRenumber) && first != 0 && (id != 0 || item->KidCount() <= 0))
        return;
    const TElementKidInfo* info = id != 0 ? MapsBuffer51().GetKidInfo(mapId, id) : nullptr;
    if (!info || item->KidCount() > info->KidCount || first == 0)
        first = MapsBuffer51().GetNextKidId(mapId);
    item->SetFirstKidId(first);
    for (int k = 0; k < item->KidCount(); ++k)
        if (TElementData* kid = item->GetKid(k))
            kid->SetId(first - k);
    item->SetState(item->GetState() & ~isKidIdsToRenumber);
}

void TElmTableWrapper::DeleteItem(std::int32_t mapId, std::int32_t id) {
    if (id <= 0)
        return;
    if (TElementData* item = LoadItem(mapId, id)) {
        MainComHub().NotifyItemDeleting(item);
        item->SetState(isDeleting);
        ClearItemResults(mapId, item);
    }
    table_->DeleteItem(mapId, id);
    const qarn::TReleasePtr<TElementDataList> changed(MapsBuffer51().RemoveItem(mapId, id, true));
    for (int i = 0; i < changed->Count(); ++i)
        SaveItem(mapId, ItemAt(*changed, i));
}

// --- TDataTypesbaseWrapper --------------------------------------------------------

TDataTypesbaseWrapper::TDataTypesbaseWrapper(db51::TDataTypesbaseInterface* database,
                                             TStatusLineAbstract* statusLine)
    : database_(database), statusLine_(statusLine) {
    elmTable_ = std::make_unique<TElmTableWrapper>(tableChanged_);
    tableChanged_(database_->GetElmTable());
}

TDataTypesbaseWrapper::~TDataTypesbaseWrapper() = default;

db51::TCtlTableInterface* TDataTypesbaseWrapper::GetCtlTable() {
    return database_->GetCtlTable();
}

db51::TGrpTableInterface* TDataTypesbaseWrapper::GetGrpTable() {
    return database_->GetGrpTable();
}

db51::TMapTableInterface* TDataTypesbaseWrapper::GetMapTable() {
    return database_->GetMapTable();
}

TElmTableWrapper* TDataTypesbaseWrapper::GetElmTable() {
    db51::TElmTableInterface* table = database_->GetElmTable();
    if (!table)
        return nullptr;
    tableChanged_(table);
    return elmTable_.get();
}

std::filesystem::path TDataTypesbaseWrapper::GetProjectPath() {
    return database_->GetProjectPath();
}

bool TDataTypesbaseWrapper::CreateNewDatabase(const std::filesystem::path& path,
                                              const std::string& description) {
    return database_->CreateNewDatabase(path, description);
}

bool TDataTypesbaseWrapper::Compress(const std::filesystem::path& path) {
    return database_->Compress(path);
}

std::int32_t TDataTypesbaseWrapper::AddModel(db51::TMapInfo& mapInfo) {
    return database_->AddModel(mapInfo);
}

std::filesystem::path TDataTypesbaseWrapper::GetModelFolder(std::int32_t mapId) {
    return database_->GetModelFolder(mapId);
}

bool TDataTypesbaseWrapper::Open(const std::filesystem::path& path) {
    qarn::TLockGuard lock;
    const bool ok = database_->Open(path);
    if (ok) {
        // The element-table wrapper gives up its use first, so that it holds
        // no element that is freed here.
        elmTable_->ReleaseModelElement();
        ReleaseAllZTaElements();
    }
    return ok;
}

bool TDataTypesbaseWrapper::Close() {
    qarn::TLockGuard lock;
    return database_->Close();
}

bool TDataTypesbaseWrapper::OpenModel(std::int32_t mapId) {
    if (!database_->OpenModel(mapId))
        return false;
    elmTable_->ReleaseModelElement();
    ReleaseZTaElement(mapId);
    TElmTableWrapper* items = GetElmTable();
    const int count = items ? items->GetItemCount(mapId) : 0;
    {
        const std::int32_t handle =
            statusLine_->RestartProgress("Loading model... [1/2]", count, true);
        const auto endProgress =
            plat::OnScopeExit([this, handle] { statusLine_->EndProgress(handle); });
        for (int i = 0; i < count; ++i) {
            statusLine_->StepProgress(handle, i, false);
            items->LoadItem(mapId, items->GetItemIdAt(mapId, i));
        }
    }
    if (!RepairKidIds(mapId))
        qarn::ShowPlainWarning("Repaired corrupt items. Results have been deleted.");
    CheckItemPositions(mapId);
    return true;
}

bool TDataTypesbaseWrapper::CloseModel(std::int32_t mapId) {
    const bool ok = database_->CloseModel(mapId);
    elmTable_->ReleaseModelElement();
    MapsBuffer51().RemoveModel(mapId);
    return ok;
}

bool TDataTypesbaseWrapper::RepairKidIds(std::int32_t mapId) {
    struct TRange {
        std::int32_t First;
        std::int32_t Count;
        TElementData* Item;
    };
    // Parents with kids in order of their first kid id; parents that share a
    // first kid id stay apart. The ranges compared are those read, so that a
    // repaired parent's new range does not hide an overlap of the next.
    std::vector<TRange> ranges;
    {
        const qarn::TReleasePtr<TElementDataList> items(MapsBuffer51().GetModelItems(mapId));
        for (int i = 0; i < items->Count(); ++i) {
            TElementData* item = ItemAt(*items, i);
            if (item->KidCount() > 0)
                ranges.push_back({item->GetFirstKidId(), item->KidCount(), item});
        }
    }
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const TRange& a, const TRange& b) { return a.First < b.First; });
    bool result = true;
    for (std::size_t j = 0; j + 1 < ranges.size(); ++j) {
        const TRange& next = ranges[j + 1];
        if (next.First - next.Count < ranges[j].First) {
            next.Item->SetFirstKidId(0);
            next.Item->SetState(next.Item->GetState() | isKidIdsToRenumber);
            elmTable_->SaveItem(mapId, next.Item);
            result = false;
        }
    }
    if (!result) {
        elmTable_->ClearResults(mapId);
        RepairKidIds(mapId);
    }
    return result;
}

void TDataTypesbaseWrapper::CheckItemPositions(std::int32_t mapId) {
    db51::TMapTableInterface* maps = GetMapTable();
    db51::TMapInfo* info = maps ? maps->GetMapInfo(mapId) : nullptr;
    if (!info)
        return;
    const TGeoPoint extent = appc::GetExtentMetres(*info);
    TGeoExtent box{extent.X, extent.Y, extent.M, extent.H};
    bool deleteAll = false;
    bool allKept = true;
    const qarn::TReleasePtr<TElementDataList> items(MapsBuffer51().GetModelItems(mapId));
    for (int i = 0; i < items->Count(); ++i) {
        TElementData* item = ItemAt(*items, i);
        if (!item->GetGeoInfo() || item->GetGeoInfo()->Count() == 0)
            continue;
        const TGeoExtent itemBox = item->GetGeoInfo()->GetExtent();
        const double midX = (itemBox.MinX + itemBox.MaxX) / 2;
        const double midY = (itemBox.MinY + itemBox.MaxY) / 2;
        const double centreX = (box.MinX + box.MaxX) / 2;
        const double centreY = (box.MinY + box.MaxY) / 2;
        bool deleted = false;
        if (std::fabs(midX - centreX) > kFarDistance || std::fabs(midY - centreY) > kFarDistance) {
            bool deleteIt = deleteAll;
            if (!deleteAll) {
                TElementNameBuffer name{};
                GetElementName(name, item->ItemType);
                plat::ui::TMessageRequest request;
                request.Kind = plat::ui::TMessageKind::Question;
                request.Caption = qarn::Identity().ProductTitle;
                request.Text = plat::Format(
                    "%s - \"%s\" (x: %.2f y: %.2f) is more than 5 000km from rest of model. "
                    "Delete this item?",
                    {plat::Cp1252ToUtf8(ElementNameText(name)),
                     plat::Cp1252ToUtf8(ShortNameOf(*item)), midX, midY});
                request.Buttons = {"&Yes", "&No", "Yes to &All"};
                const int answer = plat::ui::MessagePresenter().ShowMessage(request);
                deleteIt = answer == 0 || answer == 2;
                deleteAll = answer == 2;
            }
            if (deleteIt) {
                elmTable_->DeleteItem(mapId, item->GetId());
                deleted = true;
            } else {
                allKept = false;
            }
        }
        // Only the items the model keeps widen the box the next are judged by.
        if (!deleted) {
            box.MinX = std::min(box.MinX, itemBox.MinX);
            box.MinY = std::min(box.MinY, itemBox.MinY);
            box.MaxX = std::max(box.MaxX, itemBox.MaxX);
            box.MaxY = std::max(box.MaxY, itemBox.MaxY);
        }
    }
    if (!allKept)
        qarn::ShowPlainWarning(
            "You have chosen not to remove problem items, this may cause instability");
}

void BindDatabase51(TStatusLineAbstract* statusLine, plat::ui::TUiHost* application) {
    Database51 = new TDataTypesbaseWrapper(GetZantorDatabase(), statusLine);
    SetStatusLine(statusLine);
    SetApplication(application);
}

void UnbindDatabase51() {
    SetStatusLine(nullptr);
    SetApplication(nullptr);
    if (Database51) {
        Database51->Database()->Release();
        delete Database51;
        Database51 = nullptr;
    }
}

} // namespace morvane
