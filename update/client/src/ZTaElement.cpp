/*
 * Provides the per-model element object through which items of a model are read, created, saved
 * and deleted, using the database tables and the method's item handlers. It also provides the
 * helpers that run a handler's property edit for items in a model view. Elements are shared
 * through a registry keyed by model id: each repeat request counts an extra use, and Release
 * undoes one extra use, or at zero unregisters and deletes the element. Saves run BeforeSave so
 * the type's handler can prepare the item, store it through the element table, and tell the hub
 * when the model is the active one. Editing loads the items, runs the handler's edit as a state
 * loop that may pass control to the map for a pick, and saves the items when the edit is done.
 */
#include "morvane/ZTaElement.h"

#include "appc/Period.h"
#include "contracts/db51/GenInfo.h"
#include "contracts/db51/Grp_Intf.h"
#include "contracts/db51/Map_Intf.h"
#include "contracts/db51/ModelInfo.h"
#include "contracts/elements/ElemData.h"
#include "contracts/elements/GenInfo.h"
#include "contracts/program/StatusLineIntf.h"
#include "defs/Defs.h"
#include "morvane/DB_WRAP.h"
#include "morvane/ElemBuf.h"
#include "morvane/MainHub.h"
#include "morvane/MethList.h"
#include "plat/Exceptions.h"
#include "plat/ScopeExit.h"
#include "plat/Text.h"
#include "plat/ui/MessagePresenter.h"
#include "qarn/L_Busy.h"
#include "qarn/L_IdList.h"
#include "qarn/ReleasePtr.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace morvane {

namespace {

// Group names are cut to this many characters.
constexpr std::size_t kGroupNameLength = 45;
// A state bit that, when set on any saved item, makes SaveItems refresh the active view's caption.
constexpr std::uint8_t kGeometryChanged = 0x02;
// Progress is stepped once per this many items.
constexpr int kSaveProgressStep = 20;
// Edits of more items than this ask the user first.
constexpr int kItemsWithoutWarning = 100;

// Edit states: any value above esDone keeps the edit loop running.
enum : std::int32_t { esCancelled = 0, esDone = 1, esPick = 2, esPicking = 3, esPicked = 4 };

// The registered elements in the order they were made.
std::vector<std::pair<std::int32_t, TZTaElement*>>& Registry() {
    static std::vector<std::pair<std::int32_t, TZTaElement*>> elements;
    return elements;
}

// Set by SetResultTableOpener and empty until then.
TResultTableOpener& ResultTableOpener() {
    static TResultTableOpener opener;
    return opener;
}

std::function<TModelView*()>& ActiveModelViewSource() {
    static std::function<TModelView*()> source;
    return source;
}

TModelView* ActiveModelView() {
    // Null while no source has been set.
    return ActiveModelViewSource() ? ActiveModelViewSource()() : nullptr;
}

TElmTableWrapper* ElementTable() {
    // This and the other table accessors give null when there is no Database51.
    return Database51 ? Database51->GetElmTable() : nullptr;
}

db51::TMapTableInterface* MapTable() {
    return Database51 ? Database51->GetMapTable() : nullptr;
}

db51::TGrpTableInterface* GroupTable() {
    return Database51 ? Database51->GetGrpTable() : nullptr;
}

TMethodItemHandler* FindHandler(std::uint16_t methodId, std::uint16_t itemType) {
    return MethodList ? MethodList->FindItemHandler(methodId, itemType) : nullptr;
}

std::string GroupName(std::int32_t modelId, std::int32_t groupId) {
    std::string name;
    if (db51::TGrpTableInterface* groups = GroupTable())
        groups->GetGroupName(modelId, groupId, name);
    // Longer names are cut; the name is empty when there is no group table.
    return name.substr(0, kGroupNameLength);
}

appc::TPresInfoCache& PresentationCache() {
    static appc::TPresInfoCache cache;
    return cache;
}

} // namespace

// --- Registry ----------------------------------------------------------------------

TZTaElement* GetZTaElementObject(std::int32_t modelId) {
    // An existing element for the model gains an extra use, so each call after the first needs its
    // own Release. A new element starts with no extra uses and is added at the end.
    for (auto& [Id, Element] : Registry())
        if (Id == modelId) {
            ++Element->extraUses_;
            return Element;
        }
    auto* element = new TZTaElement(modelId);
    Registry().emplace_back(modelId, element);
    return element;
}

TZTaElementAbstract* GetZTaElement(std::int32_t modelId) {
    return GetZTaElementObject(modelId);
}

void ReleaseZTaElement(std::int32_t modelId) {
    for (auto& [Id, Element] : Registry())
        if (Id == modelId) {
            // Extra uses are cleared so that this one Release unregisters and deletes the element,
            // whatever its count.
            Element->extraUses_ = 0;
            Element->Release();
            return;
        }
}

void ReleaseAllZTaElements() {
    while (!Registry().empty()) {
        // Each Release erases its element from the registry, so the loop ends once the registry is
        // empty.
        TZTaElement* element = Registry().back().second;
        element->extraUses_ = 0;
        element->Release();
    }
}

int ZTaElementCount() {
    return static_cast<int>(Registry().size());
}

void SetResultTableOpener(TResultTableOpener opener) {
    ResultTableOpener() = std::move(opener);
}

void SetActiveModelViewSource(std::function<TModelView*()> source) {
    ActiveModelViewSource() = std::move(source);
}

// --- TZTaElement ---------------------------------------------------------------------

TZTaElement::TZTaElement(std::int32_t modelId)
    : mapInfo_(MapTable() ? MapTable()->GetMapInfo(modelId) : nullptr), modelId_(modelId),
      period_(new appc::TPeriod(modelId, MapTable())),
      activeModelId_(MainComHub().GetActiveModelId()) {
    // MethodId is taken from the map info, or 0 when there is none.
    MethodId = mapInfo_ ? static_cast<std::uint16_t>(mapInfo_->MethodId) : 0;
    // activeModelId_ starts from the hub's answer and is then kept current by this handler.
    hubMethod_.reset(MainComHub().RegisterNotifyActiveModelChanged(
        [this](std::int32_t id) { activeModelId_ = id; }));
}

TZTaElement::~TZTaElement() {
    period_->Release();
}

void TZTaElement::Release() {
    // Extra uses are spent first; the element is deleted only once none are left.
    if (extraUses_ > 0) {
        --extraUses_;
        return;
    }
    auto& elements = Registry();
    auto it = std::find_if(elements.begin(), elements.end(),
                           [this](const auto& entry) { return entry.second == this; });
    if (it != elements.end())
        elements.erase(it);
    // The element must not be used after the last Release.
    delete this;
}

void TZTaElement::GetGroupNames(std::int32_t groupId, std::string& name, std::string& parentName) {
    name.clear();
    parentName.clear();
    // Ids below 1 give empty names.
    if (groupId < 1)
        return;
    name = GroupName(modelId_, groupId);
    if (db51::TGrpTableInterface* groups = GroupTable())
        parentName = GroupName(modelId_, groups->GetParentGroupId(modelId_, groupId));
}

// The ids are copied out, and the item list is then released.
qarn::TLongIntListCom* TZTaElement::GetItemIdsOfType(std::uint16_t itemType) {
    auto* ids = new qarn::TLongIntListCom();
    if (TElementDataList* items = GetItemsOfType(itemType)) {
        for (int i = 0; i < items->Count(); ++i)
            ids->Add(ItemAt(*items, i)->GetId());
        items->Release();
    }
    return ids;
}

TElementDataList* TZTaElement::GetItemsOfType(std::uint16_t itemType) {
    TElmTableWrapper* table = ElementTable();
    return table ? table->GetItemsOfType(modelId_, itemType) : nullptr;
}

TElementDataList* TZTaElement::GetItemsInGroup(std::int32_t groupId) {
    TElmTableWrapper* table = ElementTable();
    return table ? table->GetItemsInGroup(modelId_, groupId) : nullptr;
}

TElementDataList* TZTaElement::GetModelItems() {
    TElmTableWrapper* table = ElementTable();
    return table ? table->GetModelItems(modelId_) : nullptr;
}

// Gathers the query infos of all items, skipping id 0 and types not shown in the table. Each info
// is copied because its query list is released. Throws only when there is something to show but no
// opener is set.
void TZTaElement::ShowResultTable(TElementDataList* items) {
    const qarn::TReleasePtr<TElementQueryList> listed(new TElementQueryList());
    for (int i = 0; items && i < items->Count(); ++i) {
        TElementQueryList* query = ItemAt(*items, i)->CreateQueryList(true);
        for (int j = 0; j < query->Count(); ++j) {
            const TElementQueryInfo* info = query->GetItem(j);
            if (info->Id != 0 && ShownInResultTable(info->ItemType))
                listed->Add(TElementQueryInfo::CreateCopy(*info));
        }
        query->Release();
    }
    if (listed->Count() > 0) {
        if (!ResultTableOpener())
            throw plat::Exception("The results table is not available in this program");
        ResultTableOpener()(modelId_, *listed, MethodId);
    }
}

void TZTaElement::SetCurrentType(std::uint16_t itemType) {
    // The look-up is skipped only when the type is unchanged and either a handler was found or the
    // type is 0. A type without a handler is looked up again on each call.
    if (itemType == itemType_ && (handler_ || itemType == 0))
        return;
    itemType_ = itemType;
    category_ = GetElementCat(itemType);
    handler_ = FindHandler(MethodId, itemType);
}

void TZTaElement::BeforeSave(TElementData* item) {
    SetCurrentType(item->ItemType);
    if (!handler_)
        return;
    handler_->BeforeSave(item, this);
    // Category 0 items get the extra source step.
    if (category_ == 0)
        handler_->BeforeSaveSource(this, item);
}

std::int32_t TZTaElement::SaveItem(TElementData* item) {
    const std::int32_t id = item->GetId();
    // saving_ guards against re-entry: a handler that saves the same item during BeforeSave just
    // gets its id back. A stored item whose state is 0 is unchanged and is skipped.
    if (item == saving_)
        return id;
    if (id != 0 && item->GetState() == 0)
        return id;
    saving_ = item;
    const auto doneSaving = plat::OnScopeExit([this] { saving_ = nullptr; });
    BeforeSave(item);
    // Read after BeforeSave, which may set bits, and restored so the hub's ItemSaved handler sees
    // what was saved. It is then cleared.
    const std::uint8_t state = item->GetState();
    TElmTableWrapper* table = ElementTable();
    if (!table)
        throw plat::Exception("No project is open to store the item in");
    const std::int32_t newId = table->SaveItem(modelId_, item);
    if (IsActiveModel()) {
        item->SetState(state);
        MainComHub().NotifyItemSaved(item, 0);
        item->SetState(0);
    }
    return newId;
}

// The second argument is not used.
TElementData* TZTaElement::GetItem(std::int32_t itemId, std::int32_t) {
    TElmTableWrapper* table = ElementTable();
    return table ? table->LoadItem(modelId_, itemId) : nullptr;
}

void TZTaElement::SaveItems(TElementDataList* items) {
    if (!items || items->Count() == 0)
        return;
    TElmTableWrapper* table = ElementTable();
    if (!table)
        throw plat::Exception("No project is open to store the items in");
    TStatusLineAbstract* status = Database51->StatusLine();
    std::uint8_t states = 0;
    {
        // The scope guard ends the progress even when a save throws.
        const std::int32_t handle =
            status->BeginProgress("Saving changes...", items->Count(), true);
        const auto endProgress =
            plat::OnScopeExit([status, handle] { status->EndProgress(handle); });
        for (int i = 0; i < items->Count(); ++i) {
            if (i % kSaveProgressStep == 0)
                status->StepProgress(handle, i, true);
            TElementData* item = ItemAt(*items, i);
            const bool isNew = item->GetId() == 0;
            if (!isNew && item->GetState() == 0)
                continue;
            saving_ = item;
            const auto doneSaving = plat::OnScopeExit([this] { saving_ = nullptr; });
            BeforeSave(item);
            states |= item->GetState();
            // Existing items are announced before their table save, new ones only after it.
            if (!isNew && IsActiveModel())
                MainComHub().NotifyItemSaved(item, 0);
            table->SaveItem(modelId_, item);
            if (isNew && IsActiveModel())
                MainComHub().NotifyItemSaved(item, 0);
        }
    }
    // The states of all saved items are combined, so the caption is refreshed at most once.
    if ((states & kGeometryChanged) && IsActiveModel())
        if (TModelView* view = ActiveModelView())
            UpdateViewCaption(*view);
}

// With no handler, the item is returned bare. If any step throws, the item is released and the
// error passed on.
TElementData* TZTaElement::CreateItem(std::uint16_t itemType) {
    TElementData* item = TElementData::CreateElementData(itemType, 0);
    TMethodItemHandler* handler = FindHandler(MethodId, itemType);
    if (!handler)
        return item;
    try {
        if (TGeoInfo* geo = handler->CreateGeoInfo(itemType)) {
            geo->Clear();
            geo->HeightDefinition = GetDefaultHeightDef(itemType);
            item->SetGeoInfo(geo);
        }
        item->SetElmInfo(new db51::TElmInfo());
        item->SetAttributesInfo(handler->CreateAttributesInfo());
    } catch (...) {
        item->Release();
        throw;
    }
    return item;
}

void TZTaElement::DeleteItemById(std::int32_t itemId) {
    if (TElementData* item = GetItem(itemId, 0))
        DeleteItem(item);
}

void TZTaElement::DeleteItem(TElementData* item) {
    // In the active model the delete is handed to the hub's slot; otherwise it goes straight to
    // the table.
    if (IsActiveModel()) {
        MainComHub().RequestDeleteItem(item);
        return;
    }
    if (TElmTableWrapper* table = ElementTable())
        table->DeleteItem(modelId_, item->GetId());
}

qarn::TLongIntListCom* TZTaElement::GetElementTypes() {
    return MethodList ? MethodList->GetMethodItemTypes(MethodId) : new qarn::TLongIntListCom();
}

db51::TGroupList* TZTaElement::GetGroupList() {
    db51::TGrpTableInterface* groups = GroupTable();
    return groups ? groups->GetGroupList(modelId_) : nullptr;
}

db51::TMapInfo* TZTaElement::GetMapInfo() {
    db51::TMapTableInterface* maps = MapTable();
    return maps ? maps->GetMapInfo(modelId_) : nullptr;
}

void TZTaElement::SaveMapInfo(db51::TMapInfo* mapInfo) {
    if (db51::TMapTableInterface* maps = MapTable())
        maps->SaveMapInfo(mapInfo);
}

std::int32_t TZTaElement::RunItemHandler(std::uint16_t itemType) {
    TMethodItemHandler* handler = FindHandler(MethodId, itemType);
    return handler ? handler->Run(this) : 0;
}

// Collects the ids of every method type in the given category, releasing each list it used.
qarn::TLongIntListCom* TZTaElement::GetItemIdsOfCategory(std::uint8_t category) {
    auto* ids = new qarn::TLongIntListCom();
    qarn::TLongIntListCom* types = GetElementTypes();
    for (int i = 0; types && i < types->Count(); ++i) {
        const auto type = static_cast<std::uint16_t>(types->Get(i));
        if (GetElementCat(type) != category)
            continue;
        qarn::TLongIntListCom* ofType = GetItemIdsOfType(type);
        ids->AddIds(*ofType);
        ofType->Release();
    }
    if (types)
        types->Release();
    return ids;
}

// --- Model views -----------------------------------------------------------------------

bool IsActiveModelWindow(const TModelView& view) {
    return view.Window && view.Window->IsActiveChild();
}

void UpdateViewCaption(TModelView& view) {
    if (!view.MapInfo)
        return;
    std::string parent;
    if (db51::TMapTableInterface* maps = MapTable())
        if (db51::TMapInfo* parentInfo = maps->GetMapInfo(view.MapInfo->ParentId))
            parent = parentInfo->Description;
    // Gives "parent - description"; with no parent map info, the caption starts with " - ".
    const std::string caption = parent + " - " + view.MapInfo->Description;
    if (view.MdiInfo)
        view.MdiInfo->Caption = caption;
    if (view.Window) {
        view.Window->SetCaption(plat::Cp1252ToUtf8(caption));
        view.Window->Repaint();
    }
}

std::uint8_t ShowItemProperties(TModelView& view, std::int32_t itemId, std::int32_t flags) {
    // Ids below 1 return 0 without editing.
    if (itemId < 1)
        return 0;
    qarn::TLongIntListCom ids;
    ids.Add(itemId);
    return EditItems(view, ids, flags);
}

namespace {

bool ConfirmManyItems() {
    plat::ui::TMessageRequest request;
    request.Kind = plat::ui::TMessageKind::Question;
    request.Caption = "Show Properties";
    request.Text = "It is not advised that you use this action on a lot of items.\nDo you want "
                   "to continue?";
    request.Buttons = {"Yes", "No"};
    // True only when the first button, Yes, is chosen.
    return plat::ui::MessagePresenter().ShowMessage(request) == 0;
}

void ShowStatusText(const std::string& text) {
    if (Database51 && Database51->StatusLine())
        Database51->StatusLine()->SetText(0, text);
}

// Asks the map to let the user pick an item of the handler's type; when it
// cannot, the pick ends at once as cancelled.
void BeginPick(TModelView& view, TElementDataList& items) {
    const std::uint16_t type = view.Handler->GetPickItemType();
    TElementNameBuffer name{};
    GetElementName(name, type);
    ShowStatusText(plat::Format("Select a %s", {plat::Cp1252ToUtf8(ElementNameText(name))}));
    view.EditState = esPicking;
    TPresentationRecord presentation{};
    appc::GetPresentationInfo(PresentationCache(), GetForeGroundPresentationId(type), presentation);
    // The pick is left to the map only when the presentation's Flag2 is set and a hub handler
    // accepts. Otherwise the view beeps and moves to esPicked with PickedId 0.
    if (presentation.Flag2 && MainComHub().RequestPick(type, ItemAt(items, 0)->GetId()))
        return;
    if (view.Window)
        view.Window->Beep();
    view.PickedId = 0;
    view.EditState = esPicked;
}

// The handler's edit of items, with picks on the map, until it is done or
// cancelled; True when it is done.
bool RunEditLoop(TModelView& view, TElementDataList& items, std::int32_t flags) {
    // Starting at esCancelled makes the first pass run the handler's Edit.
    view.EditState = esCancelled;
    if (items.Count() > kItemsWithoutWarning && !ConfirmManyItems())
        return false;
    do {
        switch (view.EditState) {
        case esCancelled:
        case esDone:
            view.Handler->SetElement(view.Element);
            try {
                // Edit returns the next state; an exception becomes esCancelled, which ends the
                // loop.
                view.EditState = view.Handler->Edit(flags, &items, view.Flag);
            } catch (...) {
                view.EditState = esCancelled;
            }
            break;
        case esPick:
            BeginPick(view, items);
            break;
        case esPicking:
            // Pumps messages until EditState is changed from outside this loop; if the pump
            // returns false, the pick is cancelled.
            while (view.EditState == esPicking)
                if (!qarn::ProcessPendingMessages())
                    view.EditState = esCancelled;
            break;
        case esPicked:
            ShowStatusText("");
            // A PickedId of 0 tells the handler that nothing was picked.
            view.EditState = view.Handler->ApplyPick(&items, view.PickedId, view.PickedId != 0);
            break;
        // Unknown states, negative ones included, become esCancelled and end the loop.
        default:
            view.EditState = esCancelled;
            break;
        }
    } while (view.EditState > esDone);
    const bool done = view.EditState == esDone;
    // Reset so the view is idle for the next edit.
    view.EditState = esCancelled;
    return done;
}

} // namespace

// Ids with no loaded item are skipped. The handler is chosen by the first item's type and kept
// while that type is unchanged. Returns the combined states of the items before saving, or 0 when
// nothing was loaded, no handler exists, or the edit was not done.
std::uint8_t EditItems(TModelView& view, qarn::TLongIntListCom& ids, std::int32_t flags) {
    if (ids.Count() == 0 || ids.Get(0) < 1 || !view.Element)
        return 0;
    TElementDataList items;
    for (int i = 0; i < ids.Count(); ++i)
        if (TElementData* item = view.Element->GetItem(ids.Get(i), 0))
            items.Add(item);
    if (items.Count() == 0)
        return 0;
    const std::uint16_t type = ItemAt(items, 0)->ItemType;
    if (type != view.ItemType || !view.Handler) {
        view.ItemType = type;
        view.Handler = FindHandler(view.Element->MethodId, type);
    }
    if (!view.Handler)
        return 0;
    // Flag 0x08 always brings 0x01 with it.
    if (flags & 0x08)
        flags |= 0x01;
    if (!RunEditLoop(view, items, flags))
        return 0;
    std::uint8_t states = 0;
    // The states are gathered before SaveItems, whose saves may clear them.
    for (int i = 0; i < items.Count(); ++i)
        states |= ItemAt(items, i)->GetState();
    view.Element->SaveItems(&items);
    return states;
}

} // namespace morvane
