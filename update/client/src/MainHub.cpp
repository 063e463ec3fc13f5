#include "morvane/MainHub.h"

#include "qarn/L_IdList.h"

namespace morvane {

namespace {
TMainComHub* GMainComHub = nullptr;
} // namespace

THubMethod::THubMethod(std::int32_t Id, THubHandler Handler, TCommunicationsHubAbstract* Hub)
    : FId(Id), FHandler(std::move(Handler)), FHub(Hub) {}

THubMethod::~THubMethod() {
    if (FHub)
        FHub->Unregister(this);
}

TCommunicationsHubAbstract::TCommunicationsHubAbstract() = default;

TCommunicationsHubAbstract::~TCommunicationsHubAbstract() {
    for (auto& [Id, Method] : FMethods)
        Method->FHub = nullptr;
}

THubMethod* TCommunicationsHubAbstract::RegisterMethod(THubHandler Handler) {
    auto* Method = new THubMethod(FNextId++, std::move(Handler), this);
    FMethods[Method->Id()] = Method;
    return Method;
}

THubMethod* TCommunicationsHubAbstract::FindMethod(std::int32_t Id) const {
    if (Id < 0)
        return nullptr;
    auto It = FMethods.find(Id);
    return It == FMethods.end() ? nullptr : It->second;
}

void TCommunicationsHubAbstract::Unregister(THubMethod* Method) {
    auto It = FMethods.find(Method->Id());
    if (It != FMethods.end() && It->second == Method)
        FMethods.erase(It);
}

TMainComHub::TMainComHub() {
    Name = "MainComHub";
    delete GMainComHub;
    GMainComHub = this;
}

TMainComHub::~TMainComHub() {
    if (GMainComHub == this)
        GMainComHub = nullptr;
}

THubMethod*
TMainComHub::RegisterNotifyActiveModelChanged(std::function<void(std::int32_t)> Handler) {
    THubMethod* Method =
        RegisterList(THubList::ActiveModelChanged,
                     [Handler = std::move(Handler)](THubArgs& Args) { Handler(Args.ModelId); });
    Method->Description = "RegisterNotifyActiveModelChanged -> " + std::to_string(Method->Id());
    return Method;
}

THubMethod* TMainComHub::RegisterList(THubList List, THubHandler Handler) {
    THubMethod* Method = RegisterMethod(std::move(Handler));
    FLists[List].push_back(Method->Id());
    return Method;
}

THubMethod* TMainComHub::RegisterSlot(THubSlot Slot, THubHandler Handler) {
    THubMethod* Method = RegisterMethod(std::move(Handler));
    FSlots[Slot] = Method->Id();
    return Method;
}

void TMainComHub::NotifyList(THubList List, THubArgs& Args) {
    if (!Active)
        return;
    std::vector<std::int32_t>& Ids = FLists[List];
    // Last registered first; a handler may end registrations while the walk
    // runs, so the index is checked against the list as it is now.
    for (int I = static_cast<int>(Ids.size()) - 1; I >= 0; --I) {
        if (I >= static_cast<int>(Ids.size()))
            continue;
        THubMethod* Method = FindMethod(Ids[I]);
        if (!Method) {
            Ids.erase(Ids.begin() + I);
            continue;
        }
        if (Method->Enabled)
            Method->Call(Args);
    }
}

bool TMainComHub::NotifySlot(THubSlot Slot, THubArgs& Args, bool ResetMissing) {
    if (!Active)
        return false;
    auto It = FSlots.find(Slot);
    if (It == FSlots.end() || It->second < 0)
        return false;
    THubMethod* Method = FindMethod(It->second);
    if (!Method) {
        if (ResetMissing)
            It->second = -1;
        return false;
    }
    if (!Method->Enabled)
        return false;
    Method->Call(Args);
    return true;
}

void TMainComHub::NotifyActiveModelChanged(std::int32_t ModelId) {
    THubArgs Args;
    Args.ModelId = ModelId;
    NotifyList(THubList::ActiveModelChanged, Args);
}

void TMainComHub::NotifyActiveModelChanging(std::int32_t ModelId) {
    THubArgs Args;
    Args.ModelId = ModelId;
    NotifyList(THubList::ActiveModelChanging, Args);
}

void TMainComHub::NotifyItemDeleting(TElementData* Item) {
    THubArgs Args;
    Args.Item = Item;
    NotifyList(THubList::ItemDeleting, Args);
}

void TMainComHub::NotifyItemChanged(TElementData* Item) {
    THubArgs Args;
    Args.Item = Item;
    NotifyList(THubList::ItemChanged, Args);
}

qarn::TLongIntListCom* TMainComHub::GetSelectedItems() {
    THubArgs Args;
    if (NotifySlot(THubSlot::GetSelectedItems, Args, false) && Args.AnswerIds)
        return Args.AnswerIds;
    return new qarn::TLongIntListCom();
}

void TMainComHub::SetSelectedItems(qarn::TLongIntListCom* Ids) {
    THubArgs Args;
    Args.Ids = Ids;
    NotifySlot(THubSlot::SetSelectedItems, Args);
}

void TMainComHub::NotifyBeforeItemsAction() {
    THubArgs Args;
    NotifySlot(THubSlot::BeforeItemsAction, Args);
}

void TMainComHub::NotifyItemsActionDone() {
    THubArgs Args;
    NotifySlot(THubSlot::ItemsActionDone, Args);
}

std::int32_t TMainComHub::GetActiveModelId() {
    THubArgs Args;
    return NotifySlot(THubSlot::GetActiveModelId, Args, false) ? Args.AnswerId : 0;
}

void TMainComHub::NotifyItemSaved(TElementData* Item, std::int32_t Value) {
    THubArgs Args;
    Args.Item = Item;
    Args.Value = Value;
    NotifySlot(THubSlot::ItemSaved, Args);
}

void TMainComHub::RequestDeleteItem(TElementData* Item) {
    THubArgs Args;
    Args.Item = Item;
    NotifySlot(THubSlot::RequestDeleteItem, Args);
}

bool TMainComHub::RequestPick(std::uint16_t ItemType, std::int32_t ForItemId) {
    THubArgs Args;
    Args.Value = ItemType;
    Args.ItemId = ForItemId;
    return NotifySlot(THubSlot::RequestPick, Args) && Args.Accepted;
}

TMainComHub& MainComHub() {
    if (!GMainComHub)
        new TMainComHub();
    return *GMainComHub;
}

void FreeMainComHub() {
    delete GMainComHub;
}

} // namespace morvane
