#include "morvane/ZTaElement.h"

#include "appc/Period.h"
#include "db51/GenInfo.h"
#include "db51/Grp_Intf.h"
#include "db51/Map_Intf.h"
#include "db51/ModelInfo.h"
#include "defs/Defs.h"
#include "morvane/DB_WRAP.h"
#include "morvane/ElemBuf.h"
#include "morvane/ElemData.h"
#include "morvane/GenInfo.h"
#include "morvane/MainHub.h"
#include "morvane/MethList.h"
#include "morvane/StatusLineIntf.h"
#include "plat/Exceptions.h"
#include "plat/Text.h"
#include "plat/ui/MessagePresenter.h"
#include "qarn/L_Busy.h"
#include "qarn/L_IdList.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace morvane {

namespace {

constexpr std::size_t kGroupNameLength = 45;
constexpr std::uint8_t kGeometryChanged = 0x02;
constexpr int kSaveProgressStep = 20;
constexpr int kItemsWithoutWarning = 100;

enum : std::int32_t { esCancelled = 0, esDone = 1, esPick = 2, esPicking = 3, esPicked = 4 };

// The registered elements in the order they were made.
std::vector<std::pair<std::int32_t, TZTaElement*>>& Registry() {
    static std::vector<std::pair<std::int32_t, TZTaElement*>> Elements;
    return Elements;
}

TResultTableOpener& ResultTableOpener() {
    static TResultTableOpener Opener;
    return Opener;
}

std::function<TModelView*()>& ActiveModelViewSource() {
    static std::function<TModelView*()> Source;
    return Source;
}

TModelView* ActiveModelView() {
    return ActiveModelViewSource() ? ActiveModelViewSource()() : nullptr;
}

TElmTableWrapper* ElementTable() {
    return Database51 ? Database51->GetElmTable() : nullptr;
}

db51::TMapTableInterface* MapTable() {
    return Database51 ? Database51->GetMapTable() : nullptr;
}

db51::TGrpTableInterface* GroupTable() {
    return Database51 ? Database51->GetGrpTable() : nullptr;
}

TMethodItemHandler* FindHandler(std::uint16_t MethodId, std::uint16_t ItemType) {
    return MethodList ? MethodList->FindItemHandler(MethodId, ItemType) : nullptr;
}

std::string GroupName(std::int32_t ModelId, std::int32_t GroupId) {
    std::string Name;
    if (db51::TGrpTableInterface* Groups = GroupTable())
        Groups->GetGroupName(ModelId, GroupId, Name);
    return Name.substr(0, kGroupNameLength);
}

appc::TPresInfoCache& PresentationCache() {
    static appc::TPresInfoCache Cache;
    return Cache;
}

} // namespace

// --- Registry ----------------------------------------------------------------------

TZTaElement* GetZTaElementObject(std::int32_t ModelId) {
    for (auto& [Id, Element] : Registry())
        if (Id == ModelId) {
            ++Element->FExtraUses;
            return Element;
        }
    auto* Element = new TZTaElement(ModelId);
    Registry().emplace_back(ModelId, Element);
    return Element;
}

TZTaElementAbstract* GetZTaElement(std::int32_t ModelId) {
    return GetZTaElementObject(ModelId);
}

void ReleaseZTaElement(std::int32_t ModelId) {
    for (auto& [Id, Element] : Registry())
        if (Id == ModelId) {
            Element->FExtraUses = 0;
            Element->Release();
            return;
        }
}

void ReleaseAllZTaElements() {
    while (!Registry().empty()) {
        TZTaElement* Element = Registry().back().second;
        Element->FExtraUses = 0;
        Element->Release();
    }
}

int ZTaElementCount() {
    return static_cast<int>(Registry().size());
}

void SetResultTableOpener(TResultTableOpener Opener) {
    ResultTableOpener() = std::move(Opener);
}

void SetActiveModelViewSource(std::function<TModelView*()> Source) {
    ActiveModelViewSource() = std::move(Source);
}

// --- TZTaElement ---------------------------------------------------------------------

TZTaElement::TZTaElement(std::int32_t ModelId)
    : FMapInfo(MapTable() ? MapTable()->GetMapInfo(ModelId) : nullptr), FModelId(ModelId),
      FPeriod(new appc::TPeriod(ModelId, MapTable())),
      FActiveModelId(MainComHub().GetActiveModelId()) {
    MethodId = FMapInfo ? static_cast<std::uint16_t>(FMapInfo->MethodId) : 0;
    FHubMethod.reset(MainComHub().RegisterNotifyActiveModelChanged(
        [this](std::int32_t Id) { FActiveModelId = Id; }));
}

TZTaElement::~TZTaElement() {
    FPeriod->Release();
}

void TZTaElement::Release() {
    if (FExtraUses > 0) {
        --FExtraUses;
        return;
    }
    auto& Elements = Registry();
    auto It = std::find_if(Elements.begin(), Elements.end(),
                           [this](const auto& Entry) { return Entry.second == this; });
    if (It != Elements.end())
        Elements.erase(It);
    delete this;
}

void TZTaElement::GetGroupNames(std::int32_t GroupId, std::string& Name, std::string& ParentName) {
    Name.clear();
    ParentName.clear();
    if (GroupId < 1)
        return;
    Name = GroupName(FModelId, GroupId);
    if (db51::TGrpTableInterface* Groups = GroupTable())
        ParentName = GroupName(FModelId, Groups->GetParentGroupId(FModelId, GroupId));
}

qarn::TLongIntListCom* TZTaElement::GetItemIdsOfType(std::uint16_t ItemType) {
    auto* Ids = new qarn::TLongIntListCom();
    if (TElementDataList* Items = GetItemsOfType(ItemType)) {
        for (int I = 0; I < Items->Count(); ++I)
            Ids->Add(ItemAt(*Items, I)->GetId());
        Items->Release();
    }
    return Ids;
}

TElementDataList* TZTaElement::GetItemsOfType(std::uint16_t ItemType) {
    TElmTableWrapper* Table = ElementTable();
    return Table ? Table->GetItemsOfType(FModelId, ItemType) : nullptr;
}

TElementDataList* TZTaElement::GetItemsInGroup(std::int32_t GroupId) {
    TElmTableWrapper* Table = ElementTable();
    return Table ? Table->GetItemsInGroup(FModelId, GroupId) : nullptr;
}

TElementDataList* TZTaElement::GetModelItems() {
    TElmTableWrapper* Table = ElementTable();
    return Table ? Table->GetModelItems(FModelId) : nullptr;
}

void TZTaElement::ShowResultTable(TElementDataList* Items) {
    TElementQueryList* Listed = new TElementQueryList();
    try {
        for (int I = 0; Items && I < Items->Count(); ++I) {
            TElementQueryList* Query = ItemAt(*Items, I)->CreateQueryList(true);
            for (int J = 0; J < Query->Count(); ++J) {
                const TElementQueryInfo* Info = Query->GetItem(J);
                if (Info->Id != 0 && ShownInResultTable(Info->ItemType))
                    Listed->Add(TElementQueryInfo::CreateCopy(*Info));
            }
            Query->Release();
        }
        if (Listed->Count() > 0) {
            if (!ResultTableOpener())
                throw plat::Exception("The results table is not available in this program");
            ResultTableOpener()(FModelId, *Listed, MethodId);
        }
    } catch (...) {
        Listed->Release();
        throw;
    }
    Listed->Release();
}

void TZTaElement::SetCurrentType(std::uint16_t ItemType) {
    if (ItemType == FItemType && (FHandler || ItemType == 0))
        return;
    FItemType = ItemType;
    FCategory = GetElementCat(ItemType);
    FHandler = FindHandler(MethodId, ItemType);
}

void TZTaElement::BeforeSave(TElementData* Item) {
    SetCurrentType(Item->ItemType);
    if (!FHandler)
        return;
    FHandler->BeforeSave(Item, this);
    if (FCategory == 0)
        FHandler->BeforeSaveSource(this, Item);
}

std::int32_t TZTaElement::SaveItem(TElementData* Item) {
    const std::int32_t Id = Item->GetId();
    if (Item == FSaving)
        return Id;
    if (Id != 0 && Item->GetState() == 0)
        return Id;
    struct TGuard {
        TElementData*& Saving;
        ~TGuard() { Saving = nullptr; }
    } Guard{FSaving = Item};
    BeforeSave(Item);
    const std::uint8_t State = Item->GetState();
    TElmTableWrapper* Table = ElementTable();
    if (!Table)
        throw plat::Exception("No project is open to store the item in");
    const std::int32_t NewId = Table->SaveItem(FModelId, Item);
    if (IsActiveModel()) {
        Item->SetState(State);
        MainComHub().NotifyItemSaved(Item, 0);
        Item->SetState(0);
    }
    return NewId;
}

TElementData* TZTaElement::GetItem(std::int32_t ItemId, std::int32_t) {
    TElmTableWrapper* Table = ElementTable();
    return Table ? Table->LoadItem(FModelId, ItemId) : nullptr;
}

void TZTaElement::SaveItems(TElementDataList* Items) {
    if (!Items || Items->Count() == 0)
        return;
    TElmTableWrapper* Table = ElementTable();
    if (!Table)
        throw plat::Exception("No project is open to store the items in");
    TStatusLineAbstract* Status = Database51->StatusLine();
    const std::int32_t Handle = Status->BeginProgress("Saving changes...", Items->Count(), true);
    std::uint8_t States = 0;
    try {
        for (int I = 0; I < Items->Count(); ++I) {
            if (I % kSaveProgressStep == 0)
                Status->StepProgress(Handle, I, true);
            TElementData* Item = ItemAt(*Items, I);
            const bool IsNew = Item->GetId() == 0;
            if (!IsNew && Item->GetState() == 0)
                continue;
            struct TGuard {
                TElementData*& Saving;
                ~TGuard() { Saving = nullptr; }
            } Guard{FSaving = Item};
            BeforeSave(Item);
            States |= Item->GetState();
            if (!IsNew && IsActiveModel())
                MainComHub().NotifyItemSaved(Item, 0);
            Table->SaveItem(FModelId, Item);
            if (IsNew && IsActiveModel())
                MainComHub().NotifyItemSaved(Item, 0);
        }
    } catch (...) {
        Status->EndProgress(Handle);
        throw;
    }
    Status->EndProgress(Handle);
    if ((States & kGeometryChanged) && IsActiveModel())
        if (TModelView* View = ActiveModelView())
            UpdateViewCaption(*View);
}

TElementData* TZTaElement::CreateItem(std::uint16_t ItemType) {
    TElementData* Item = TElementData::CreateElementData(ItemType, 0);
    TMethodItemHandler* Handler = FindHandler(MethodId, ItemType);
    if (!Handler)
        return Item;
    try {
        if (TGeoInfo* Geo = Handler->CreateGeoInfo(ItemType)) {
            Geo->Clear();
            Geo->HeightDefinition = GetDefaultHeightDef(ItemType);
            Item->SetGeoInfo(Geo);
        }
        Item->SetElmInfo(new db51::TElmInfo());
        Item->SetAttributesInfo(Handler->CreateAttributesInfo());
    } catch (...) {
        Item->Release();
        throw;
    }
    return Item;
}

void TZTaElement::DeleteItemById(std::int32_t ItemId) {
    if (TElementData* Item = GetItem(ItemId, 0))
        DeleteItem(Item);
}

void TZTaElement::DeleteItem(TElementData* Item) {
    if (IsActiveModel()) {
        MainComHub().RequestDeleteItem(Item);
        return;
    }
    if (TElmTableWrapper* Table = ElementTable())
        Table->DeleteItem(FModelId, Item->GetId());
}

qarn::TLongIntListCom* TZTaElement::GetElementTypes() {
    return MethodList ? MethodList->GetMethodItemTypes(MethodId) : new qarn::TLongIntListCom();
}

db51::TGroupList* TZTaElement::GetGroupList() {
    db51::TGrpTableInterface* Groups = GroupTable();
    return Groups ? Groups->GetGroupList(FModelId) : nullptr;
}

db51::TMapInfo* TZTaElement::GetMapInfo() {
    db51::TMapTableInterface* Maps = MapTable();
    return Maps ? Maps->GetMapInfo(FModelId) : nullptr;
}

void TZTaElement::SaveMapInfo(db51::TMapInfo* MapInfo) {
    if (db51::TMapTableInterface* Maps = MapTable())
        Maps->SaveMapInfo(MapInfo);
}

std::int32_t TZTaElement::RunItemHandler(std::uint16_t ItemType) {
    TMethodItemHandler* Handler = FindHandler(MethodId, ItemType);
    return Handler ? Handler->Run(this) : 0;
}

qarn::TLongIntListCom* TZTaElementAbstract::GetItemIdsOfCategory(std::uint8_t Category) {
    auto* Ids = new qarn::TLongIntListCom();
    qarn::TLongIntListCom* Types = GetElementTypes();
    for (int I = 0; Types && I < Types->Count(); ++I) {
        const auto Type = static_cast<std::uint16_t>(Types->Get(I));
        if (GetElementCat(Type) != Category)
            continue;
        qarn::TLongIntListCom* OfType = GetItemIdsOfType(Type);
        Ids->AddIds(*OfType);
        OfType->Release();
    }
    if (Types)
        Types->Release();
    return Ids;
}

// --- Model views -----------------------------------------------------------------------

bool IsActiveModelWindow(const TModelView& View) {
    return View.Window && View.Window->IsActiveChild();
}

void UpdateViewCaption(TModelView& View) {
    if (!View.MapInfo)
        return;
    std::string Parent;
    if (db51::TMapTableInterface* Maps = MapTable())
        if (db51::TMapInfo* ParentInfo = Maps->GetMapInfo(View.MapInfo->ParentId))
            Parent = ParentInfo->Description;
    const std::string Caption = Parent + " - " + View.MapInfo->Description;
    if (View.MdiInfo)
        View.MdiInfo->Caption = Caption;
    if (View.Window) {
        View.Window->SetCaption(plat::Cp1252ToUtf8(Caption));
        View.Window->Repaint();
    }
}

std::uint8_t ShowItemProperties(TModelView& View, std::int32_t ItemId, std::int32_t Flags) {
    if (ItemId < 1)
        return 0;
    qarn::TLongIntListCom Ids;
    Ids.Add(ItemId);
    return EditItems(View, Ids, Flags);
}

namespace {

bool ConfirmManyItems() {
    plat::ui::TMessageRequest Request;
    Request.Kind = plat::ui::TMessageKind::Question;
    Request.Caption = "Show Properties";
    Request.Text = "It is not advised that you use this action on a lot of items.\nDo you want "
                   "to continue?";
    Request.Buttons = {"Yes", "No"};
    return plat::ui::MessagePresenter().ShowMessage(Request) == 0;
}

void ShowStatusText(const std::string& Text) {
    if (Database51 && Database51->StatusLine())
        Database51->StatusLine()->SetText(0, Text);
}

// Asks the map to let the user pick an item of the handler's type; when it
// cannot, the pick ends at once as cancelled.
void BeginPick(TModelView& View, TElementDataList& Items) {
    const std::uint16_t Type = View.Handler->GetPickItemType();
    TElementNameBuffer Name{};
    GetElementName(Name, Type);
    ShowStatusText(plat::Format("Select a %s", {plat::Cp1252ToUtf8(ElementNameText(Name))}));
    View.EditState = esPicking;
    TPresentationRecord Presentation{};
    appc::GetPresentationInfo(PresentationCache(), GetForeGroundPresentationId(Type), Presentation);
    if (Presentation.Flag2 && MainComHub().RequestPick(Type, ItemAt(Items, 0)->GetId()))
        return;
    if (View.Window)
        View.Window->Beep();
    View.PickedId = 0;
    View.EditState = esPicked;
}

// The handler's edit of Items, with picks on the map, until it is done or
// cancelled; True when it is done.
bool RunEditLoop(TModelView& View, TElementDataList& Items, std::int32_t Flags) {
    View.EditState = esCancelled;
    if (Items.Count() > kItemsWithoutWarning && !ConfirmManyItems())
        return false;
    do {
        switch (View.EditState) {
        case esCancelled:
        case esDone:
            View.Handler->SetElement(View.Element);
            try {
                View.EditState = View.Handler->Edit(Flags, &Items, View.Flag);
            } catch (...) {
                View.EditState = esCancelled;
            }
            break;
        case esPick:
            BeginPick(View, Items);
            break;
        case esPicking:
            while (View.EditState == esPicking)
                if (!qarn::ProcessPendingMessages())
                    View.EditState = esCancelled;
            break;
        case esPicked:
            ShowStatusText("");
            View.EditState = View.Handler->ApplyPick(&Items, View.PickedId, View.PickedId != 0);
            break;
        default:
            View.EditState = esCancelled;
            break;
        }
    } while (View.EditState > esDone);
    const bool Done = View.EditState == esDone;
    View.EditState = esCancelled;
    return Done;
}

} // namespace

std::uint8_t EditItems(TModelView& View, qarn::TLongIntListCom& Ids, std::int32_t Flags) {
    if (Ids.Count() == 0 || Ids.Get(0) < 1 || !View.Element)
        return 0;
    TElementDataList Items;
    for (int I = 0; I < Ids.Count(); ++I)
        if (TElementData* Item = View.Element->GetItem(Ids.Get(I), 0))
            Items.Add(Item);
    if (Items.Count() == 0)
        return 0;
    const std::uint16_t Type = ItemAt(Items, 0)->ItemType;
    if (Type != View.ItemType || !View.Handler) {
        View.ItemType = Type;
        View.Handler = FindHandler(View.Element->MethodId, Type);
    }
    if (!View.Handler)
        return 0;
    if (Flags & 0x08)
        Flags |= 0x01;
    if (!RunEditLoop(View, Items, Flags))
        return 0;
    std::uint8_t States = 0;
    for (int I = 0; I < Items.Count(); ++I)
        States |= ItemAt(Items, I)->GetState();
    View.Element->SaveItems(&Items);
    return States;
}

} // namespace morvane
