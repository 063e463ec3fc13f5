#include "morvane/DB_WRAP.h"

#include "db51/Elm_Intf.h"
#include "db51/Exports.h"
#include "db51/GenInfo.h"
#include "db51/Map_Intf.h"
#include "db51/ModelInfo.h"
#include "defs/Defs.h"
#include "morvane/ElemBuf.h"
#include "morvane/ElemData.h"
#include "morvane/MainHub.h"
#include "morvane/MethList.h"
#include "morvane/ModelInfo.h"
#include "morvane/StatusLineIntf.h"
#include "morvane/ZTaElement.h"
#include "plat/Text.h"
#include "plat/ui/MessagePresenter.h"
#include "qarn/L_Busy.h"
#include "qarn/L_Identity.h"
#include "qarn/L_MsgDlg.h"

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
std::vector<std::int32_t> RecordedKidIds(std::int32_t MapId, std::int32_t ParentId) {
    std::vector<std::int32_t> Ids;
    if (const TElementKidInfo* Info = MapsBuffer51().GetKidInfo(MapId, ParentId))
        for (std::int32_t K = 0; K < Info->KidCount; ++K)
            Ids.push_back(Info->FirstKidId - K);
    return Ids;
}

std::string ShortNameOf(TElementData& Item) {
    return Item.HasElmInfo() ? Item.GetElmInfo()->ShortName() : std::string();
}

// Releases a list of items (not the items) on every path.
struct TListGuard {
    TElementDataList* List;
    ~TListGuard() { List->Release(); }
};

} // namespace

// --- TElmTableWrapper ------------------------------------------------------------

TElmTableWrapper::TElmTableWrapper(TElmTableChanged& TableChanged) {
    FHubMethod.reset(MainComHub().RegisterNotifyActiveModelChanged(
        [this](std::int32_t MapId) { SetActiveModel(MapId); }));
    TableChanged = [this](db51::TElmTableInterface* Table) { SetTable(Table); };
}

TElmTableWrapper::~TElmTableWrapper() {
    ReleaseModelElement();
}

void TElmTableWrapper::ReleaseModelElement() {
    if (FModelElement)
        FModelElement->Release();
    FModelElement = nullptr;
}

db51::TResTableInterface* TElmTableWrapper::GetResTable() {
    return FTable ? FTable->GetResTable() : nullptr;
}

void TElmTableWrapper::ClearGroupResults(std::int32_t MapId) {
    if (db51::TResTableInterface* Results = GetResTable())
        Results->ClearGroupResults(MapId);
}

void TElmTableWrapper::ClearResults(std::int32_t MapId) {
    if (db51::TResTableInterface* Results = GetResTable())
        Results->ClearResults(MapId);
}

void TElmTableWrapper::WriteTransmission(const db51::TTransmissionRec& Record) {
    if (db51::TResTableInterface* Results = GetResTable())
        Results->WriteTransmission(Record);
}

std::int32_t TElmTableWrapper::GetItemIdAt(std::int32_t MapId, int Index) {
    return FTable->GetItemIdAt(MapId, Index);
}

int TElmTableWrapper::GetItemCount(std::int32_t MapId) {
    return FTable->GetItemCount(MapId);
}

TElementDataList* TElmTableWrapper::GetModelItems(std::int32_t MapId) {
    return MapsBuffer51().GetModelItems(MapId);
}

TElementDataList* TElmTableWrapper::GetItemsOfType(std::int32_t MapId, std::uint16_t Type) {
    return MapsBuffer51().GetItemsOfType(MapId, Type);
}

TElementDataList* TElmTableWrapper::GetItemsInGroup(std::int32_t MapId, std::int32_t GroupId) {
    return MapsBuffer51().GetItemsInGroup(MapId, GroupId);
}

TElementDataList* TElmTableWrapper::GetItemsOfTypeInGroup(std::int32_t MapId, std::int32_t GroupId,
                                                          std::uint16_t Type) {
    return MapsBuffer51().GetItemsOfTypeInGroup(MapId, GroupId, Type);
}

void TElmTableWrapper::UpdateModelElement() {
    if (FModelElement && FModelElement->GetModelId() == FCurrentModelId)
        return;
    ReleaseModelElement();
    if (FCurrentModelId > 0)
        FModelElement = GetZTaElement(FCurrentModelId);
}

TElementData* TElmTableWrapper::LoadItem(std::int32_t MapId, std::int32_t Id) {
    if (MapId == 0 || Id == 0)
        return nullptr;
    if (TElementData* Cached = MapsBuffer51().FindItem(MapId, Id))
        return Cached;
    // Kids are never read on their own: they come with their parent.
    if (Id < 0 || !FTable || !FTable->ItemExists(MapId, Id))
        return nullptr;
    TElementData* Item = FTable->LoadItem(MapId, Id);
    if (!Item)
        return nullptr;
    Item = MapsBuffer51().AddItem(MapId, Item);
    FCurrentModelId = MapId;
    UpdateModelElement();
    CheckLoadedItem(MapId, Item);
    return MapsBuffer51().FindItem(MapId, Id);
}

void TElmTableWrapper::CheckLoadedItem(std::int32_t MapId, TElementData* Item) {
    const std::uint16_t MethodId = FModelElement ? FModelElement->MethodId : 0;
    if (!FMethod || GetMethodId(*FMethod) != MethodId)
        FMethod = MethodList ? MethodList->FindMethod(MethodId) : nullptr;
    // A model whose method no loaded plug-in serves keeps its items as read.
    if (!FMethod)
        return;
    const int Kids = Item->KidCount();
    FMethod->CheckItem(FModelElement, Item);
    if (Item->KidCount() != Kids) {
        Item->SetState(Item->GetState() | isKidIdsToRenumber);
        SaveItem(MapId, Item);
    }
}

std::int32_t TElmTableWrapper::SaveItem(std::int32_t MapId, TElementData* Item) {
    if (Item->GetState() == 0 && Item->GetId() != 0)
        return Item->GetId();
    if (MapId == FActiveModelId)
        MainComHub().NotifyItemChanged(Item);
    ClearItemResults(MapId, Item);
    RenumberKids(MapId, Item);
    const std::int32_t Id = FTable->SaveItem(MapId, Item);
    Item->SetId(Id);
    MapsBuffer51().AddItem(MapId, Item);
    Item->SetState(0);
    return Id;
}

void TElmTableWrapper::ClearItemResults(std::int32_t MapId, TElementData* Item) {
    const std::int32_t Id = Item->GetId();
    const std::uint8_t State = Item->GetState();
    if ((Id > 0 && State == 0) || Id < 0)
        return;
    db51::TResTableInterface* Results = GetResTable();
    if (!Results)
        return;
    const bool Major = (State & kMajorChange) != 0 || Id == 0;
    const bool Grouped = (State & isGroupChanged) != 0;
    const bool SourceChange = (State & kSourceChange) != 0;
    switch (GetElementCat(Item->ItemType)) {
    case ecSource: {
        if (!Major && !Grouped && !SourceChange)
            return;
        Results->ClearGroupResults(MapId);
        if (!Major && !SourceChange)
            return;
        std::vector<std::int32_t> Ids{Id};
        for (std::int32_t KidId : RecordedKidIds(MapId, Id))
            Ids.push_back(KidId);
        for (std::int32_t SourceId : Ids) {
            Results->DeleteSourceResults(MapId, SourceId);
            if (Major)
                Results->DeleteSourceTransmissions(MapId, SourceId);
        }
        break;
    }
    case ecReceiver: {
        if (Id == 0 || (!Major && !Grouped))
            return;
        std::vector<std::int32_t> Ids{Id};
        for (std::int32_t KidId : RecordedKidIds(MapId, Id))
            Ids.push_back(KidId);
        for (std::int32_t ReceiverId : Ids) {
            Results->DeleteReceiverResults(MapId, ReceiverId);
            Results->DeleteReceiverTransmissions(MapId, ReceiverId);
        }
        break;
    }
    case ecArea:
    case ecHeight:
        if (Major) {
            Results->ClearResults(MapId);
            Results->ClearTransmissions(MapId);
        }
        break;
    default:
        break;
    }
}

void TElmTableWrapper::RenumberKids(std::int32_t MapId, TElementData* Item) {
    const std::int32_t Id = Item->GetId();
    const std::uint8_t State = Item->GetState();
    std::int32_t First = Item->GetFirstKidId();
    if (!(State & isKidIdsToRenumber) && First != 0 && (Id != 0 || Item->KidCount() <= 0))
        return;
    const TElementKidInfo* Info = Id != 0 ? MapsBuffer51().GetKidInfo(MapId, Id) : nullptr;
    if (!Info || Item->KidCount() > Info->KidCount || First == 0)
        First = MapsBuffer51().GetNextKidId(MapId);
    Item->SetFirstKidId(First);
    for (int K = 0; K < Item->KidCount(); ++K)
        if (TElementData* Kid = Item->GetKid(K))
            Kid->SetId(First - K);
    Item->SetState(Item->GetState() & ~isKidIdsToRenumber);
}

void TElmTableWrapper::DeleteItem(std::int32_t MapId, std::int32_t Id) {
    if (Id <= 0)
        return;
    if (TElementData* Item = LoadItem(MapId, Id)) {
        MainComHub().NotifyItemDeleting(Item);
        Item->SetState(isDeleting);
        ClearItemResults(MapId, Item);
    }
    FTable->DeleteItem(MapId, Id);
    TListGuard Changed{MapsBuffer51().RemoveItem(MapId, Id, true)};
    for (int I = 0; I < Changed.List->Count(); ++I)
        SaveItem(MapId, ItemAt(*Changed.List, I));
}

// --- TDataTypesbaseWrapper --------------------------------------------------------

TDataTypesbaseWrapper::TDataTypesbaseWrapper(db51::TDataTypesbaseInterface* Database,
                                             TStatusLineAbstract* StatusLine)
    : FDatabase(Database), FStatusLine(StatusLine) {
    FElmTable = std::make_unique<TElmTableWrapper>(FTableChanged);
    FTableChanged(FDatabase->GetElmTable());
}

TDataTypesbaseWrapper::~TDataTypesbaseWrapper() = default;

db51::TCtlTableInterface* TDataTypesbaseWrapper::GetCtlTable() {
    return FDatabase->GetCtlTable();
}

db51::TGrpTableInterface* TDataTypesbaseWrapper::GetGrpTable() {
    return FDatabase->GetGrpTable();
}

db51::TMapTableInterface* TDataTypesbaseWrapper::GetMapTable() {
    return FDatabase->GetMapTable();
}

TElmTableWrapper* TDataTypesbaseWrapper::GetElmTable() {
    db51::TElmTableInterface* Table = FDatabase->GetElmTable();
    if (!Table)
        return nullptr;
    FTableChanged(Table);
    return FElmTable.get();
}

std::filesystem::path TDataTypesbaseWrapper::GetProjectPath() {
    return FDatabase->GetProjectPath();
}

bool TDataTypesbaseWrapper::CreateNewDatabase(const std::filesystem::path& Path,
                                              const std::string& Description) {
    return FDatabase->CreateNewDatabase(Path, Description);
}

bool TDataTypesbaseWrapper::Compress(const std::filesystem::path& Path) {
    return FDatabase->Compress(Path);
}

std::int32_t TDataTypesbaseWrapper::AddModel(db51::TMapInfo& MapInfo) {
    return FDatabase->AddModel(MapInfo);
}

std::filesystem::path TDataTypesbaseWrapper::GetModelFolder(std::int32_t MapId) {
    return FDatabase->GetModelFolder(MapId);
}

bool TDataTypesbaseWrapper::Open(const std::filesystem::path& Path) {
    qarn::TLockGuard Lock;
    const bool Ok = FDatabase->Open(Path);
    if (Ok) {
        // The element-table wrapper gives up its use first, so that it holds
        // no element that is freed here.
        FElmTable->ReleaseModelElement();
        ReleaseAllZTaElements();
    }
    return Ok;
}

bool TDataTypesbaseWrapper::Close() {
    qarn::TLockGuard Lock;
    return FDatabase->Close();
}

bool TDataTypesbaseWrapper::OpenModel(std::int32_t MapId) {
    if (!FDatabase->OpenModel(MapId))
        return false;
    FElmTable->ReleaseModelElement();
    ReleaseZTaElement(MapId);
    TElmTableWrapper* Items = GetElmTable();
    const int Count = Items ? Items->GetItemCount(MapId) : 0;
    const std::int32_t Handle = FStatusLine->RestartProgress("Loading model... [1/2]", Count, true);
    try {
        for (int I = 0; I < Count; ++I) {
            FStatusLine->StepProgress(Handle, I, false);
            Items->LoadItem(MapId, Items->GetItemIdAt(MapId, I));
        }
    } catch (...) {
        FStatusLine->EndProgress(Handle);
        throw;
    }
    FStatusLine->EndProgress(Handle);
    if (!RepairKidIds(MapId))
        qarn::ShowPlainWarning("Repaired corrupt items. Results have been deleted.");
    CheckItemPositions(MapId);
    return true;
}

bool TDataTypesbaseWrapper::CloseModel(std::int32_t MapId) {
    const bool Ok = FDatabase->CloseModel(MapId);
    FElmTable->ReleaseModelElement();
    MapsBuffer51().RemoveModel(MapId);
    return Ok;
}

bool TDataTypesbaseWrapper::RepairKidIds(std::int32_t MapId) {
    struct TRange {
        std::int32_t First;
        std::int32_t Count;
        TElementData* Item;
    };
    // Parents with kids in order of their first kid id; parents that share a
    // first kid id stay apart. The ranges compared are those read, so that a
    // repaired parent's new range does not hide an overlap of the next.
    std::vector<TRange> Ranges;
    {
        TListGuard Items{MapsBuffer51().GetModelItems(MapId)};
        for (int I = 0; I < Items.List->Count(); ++I) {
            TElementData* Item = ItemAt(*Items.List, I);
            if (Item->KidCount() > 0)
                Ranges.push_back({Item->GetFirstKidId(), Item->KidCount(), Item});
        }
    }
    std::stable_sort(Ranges.begin(), Ranges.end(),
                     [](const TRange& A, const TRange& B) { return A.First < B.First; });
    bool Result = true;
    for (std::size_t J = 0; J + 1 < Ranges.size(); ++J) {
        const TRange& Next = Ranges[J + 1];
        if (Next.First - Next.Count < Ranges[J].First) {
            Next.Item->SetFirstKidId(0);
            Next.Item->SetState(Next.Item->GetState() | isKidIdsToRenumber);
            FElmTable->SaveItem(MapId, Next.Item);
            Result = false;
        }
    }
    if (!Result) {
        FElmTable->ClearResults(MapId);
        RepairKidIds(MapId);
    }
    return Result;
}

void TDataTypesbaseWrapper::CheckItemPositions(std::int32_t MapId) {
    db51::TMapTableInterface* Maps = GetMapTable();
    db51::TMapInfo* Info = Maps ? Maps->GetMapInfo(MapId) : nullptr;
    if (!Info)
        return;
    const TGeoPoint Extent = GetExtentMetres(*Info);
    TGeoExtent Box{Extent.X, Extent.Y, Extent.M, Extent.H};
    bool DeleteAll = false;
    bool AllKept = true;
    TListGuard Items{MapsBuffer51().GetModelItems(MapId)};
    for (int I = 0; I < Items.List->Count(); ++I) {
        TElementData* Item = ItemAt(*Items.List, I);
        if (!Item->GetGeoInfo() || Item->GetGeoInfo()->Count() == 0)
            continue;
        const TGeoExtent ItemBox = Item->GetGeoInfo()->GetExtent();
        const double MidX = (ItemBox.MinX + ItemBox.MaxX) / 2;
        const double MidY = (ItemBox.MinY + ItemBox.MaxY) / 2;
        const double CentreX = (Box.MinX + Box.MaxX) / 2;
        const double CentreY = (Box.MinY + Box.MaxY) / 2;
        bool Deleted = false;
        if (std::fabs(MidX - CentreX) > kFarDistance || std::fabs(MidY - CentreY) > kFarDistance) {
            bool Delete = DeleteAll;
            if (!DeleteAll) {
                TElementNameBuffer Name{};
                GetElementName(Name, Item->ItemType);
                plat::ui::TMessageRequest Request;
                Request.Kind = plat::ui::TMessageKind::Question;
                Request.Caption = qarn::Identity().ProductTitle;
                Request.Text = plat::Format(
                    "%s - \"%s\" (x: %.2f y: %.2f) is more than 5 000km from rest of model. "
                    "Delete this item?",
                    {plat::Cp1252ToUtf8(ElementNameText(Name)),
                     plat::Cp1252ToUtf8(ShortNameOf(*Item)), MidX, MidY});
                Request.Buttons = {"&Yes", "&No", "Yes to &All"};
                const int Answer = plat::ui::MessagePresenter().ShowMessage(Request);
                Delete = Answer == 0 || Answer == 2;
                DeleteAll = Answer == 2;
            }
            if (Delete) {
                FElmTable->DeleteItem(MapId, Item->GetId());
                Deleted = true;
            } else {
                AllKept = false;
            }
        }
        // Only the items the model keeps widen the box the next are judged by.
        if (!Deleted) {
            Box.MinX = std::min(Box.MinX, ItemBox.MinX);
            Box.MinY = std::min(Box.MinY, ItemBox.MinY);
            Box.MaxX = std::max(Box.MaxX, ItemBox.MaxX);
            Box.MaxY = std::max(Box.MaxY, ItemBox.MaxY);
        }
    }
    if (!AllKept)
        qarn::ShowPlainWarning(
            "You have chosen not to remove problem items, this may cause instability");
}

void BindDatabase51(TStatusLineAbstract* StatusLine, plat::ui::TUiHost* Application) {
    Database51 = new TDataTypesbaseWrapper(GetZantorDatabase(), StatusLine);
    SetStatusLine(StatusLine);
    SetApplication(Application);
}

} // namespace morvane
