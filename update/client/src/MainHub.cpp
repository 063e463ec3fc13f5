/*
 * A callback hub. Handlers registered as THubMethod objects get increasing ids. Lists hold many
 * ids per event, and slots hold one id per request. Notify calls look each id up at call time, so
 * deleted methods are skipped, and lists also prune them. Deleting a method unregisters it, and a
 * hub's destructor clears each method's back pointer. TMainComHub is the process-wide instance,
 * reached through MainComHub. Its wrappers pack THubArgs and read answers back from them.
 */
#include "morvane/MainHub.h"

#include "qarn/L_IdList.h"

namespace morvane {

namespace {
TMainComHub* GMainComHub = nullptr;
} // namespace

THubMethod::THubMethod(std::int32_t id, THubHandler handler, TCommunicationsHubAbstract* hub)
    : id_(id), handler_(std::move(handler)), hub_(hub) {}

THubMethod::~THubMethod() {
    // Unregisters only while the hub is still alive.
    if (hub_)
        hub_->Unregister(this);
}

TCommunicationsHubAbstract::TCommunicationsHubAbstract() = default;

TCommunicationsHubAbstract::~TCommunicationsHubAbstract() {
    // Methods can outlive the hub; clearing hub_ stops their destructors from calling Unregister
    // on it.
    for (auto& [Id, Method] : methods_)
        Method->hub_ = nullptr;
}

// Ids come from nextId_ and are never reused. The hub keeps only a raw pointer, and deleting the
// returned method removes it from the map.
THubMethod* TCommunicationsHubAbstract::RegisterMethod(THubHandler handler) {
    auto* method = new THubMethod(nextId_++, std::move(handler), this);
    methods_[method->Id()] = method;
    return method;
}

THubMethod* TCommunicationsHubAbstract::FindMethod(std::int32_t id) const {
    // A negative id is the empty-slot marker.
    if (id < 0)
        return nullptr;
    auto it = methods_.find(id);
    return it == methods_.end() ? nullptr : it->second;
}

void TCommunicationsHubAbstract::Unregister(THubMethod* method) {
    auto it = methods_.find(method->Id());
    // Erases only when the stored entry is this very method.
    if (it != methods_.end() && it->second == method)
        methods_.erase(it);
}

TMainComHub::TMainComHub() {
    Name = "MainComHub";
    // The old instance's destructor finds itself in GMainComHub and clears it; this instance then
    // takes its place.
    delete GMainComHub;
    GMainComHub = this;
}

TMainComHub::~TMainComHub() {
    if (GMainComHub == this)
        GMainComHub = nullptr;
}

THubMethod*
TMainComHub::RegisterNotifyActiveModelChanged(std::function<void(std::int32_t)> handler) {
    // The handler sees only the ModelId from the arguments.
    THubMethod* method =
        RegisterList(THubList::ActiveModelChanged,
                     [handler = std::move(handler)](THubArgs& args) { handler(args.ModelId); });
    method->Description = "RegisterNotifyActiveModelChanged -> " + std::to_string(method->Id());
    return method;
}

THubMethod* TMainComHub::RegisterList(THubList list, THubHandler handler) {
    THubMethod* method = RegisterMethod(std::move(handler));
    // Registration order is kept; NotifyList calls the newest handler first.
    lists_[list].push_back(method->Id());
    return method;
}

THubMethod* TMainComHub::RegisterSlot(THubSlot slot, THubHandler handler) {
    THubMethod* method = RegisterMethod(std::move(handler));
    // A slot holds one id, so registering again replaces the earlier method.
    slots_[slot] = method->Id();
    return method;
}

void TMainComHub::NotifyList(THubList list, THubArgs& args) {
    if (!Active)
        return;
    std::vector<std::int32_t>& ids = lists_[list];
    // Last registered first; a handler may end registrations while the walk
    // runs, so the index is checked against the list as it is now.
    for (int i = static_cast<int>(ids.size()) - 1; i >= 0; --i) {
        if (i >= static_cast<int>(ids.size()))
            continue;
        THubMethod* method = FindMethod(ids[i]);
        // The ids of deleted methods are erased during the walk; walking downward means the erase
        // shifts no unvisited entries.
        if (!method) {
            ids.erase(ids.begin() + i);
            continue;
        }
        // Disabled methods stay listed but are not called.
        if (method->Enabled)
            method->Call(args);
    }
}

// Returns true only when an enabled method ran. With resetMissing, a slot whose method is gone is
// marked -1, so later calls skip the look-up.
bool TMainComHub::NotifySlot(THubSlot slot, THubArgs& args, bool resetMissing) {
    if (!Active)
        return false;
    auto it = slots_.find(slot);
    if (it == slots_.end() || it->second < 0)
        return false;
    THubMethod* method = FindMethod(it->second);
    if (!method) {
        if (resetMissing)
            it->second = -1;
        return false;
    }
    if (!method->Enabled)
        return false;
    method->Call(args);
    return true;
}

void TMainComHub::NotifyActiveModelChanged(std::int32_t modelId) {
    THubArgs args;
    args.ModelId = modelId;
    NotifyList(THubList::ActiveModelChanged, args);
}

void TMainComHub::NotifyActiveModelChanging(std::int32_t modelId) {
    THubArgs args;
    args.ModelId = modelId;
    NotifyList(THubList::ActiveModelChanging, args);
}

void TMainComHub::NotifyItemDeleting(TElementData* item) {
    THubArgs args;
    args.Item = item;
    NotifyList(THubList::ItemDeleting, args);
}

void TMainComHub::NotifyItemChanged(TElementData* item) {
    THubArgs args;
    args.Item = item;
    NotifyList(THubList::ItemChanged, args);
}

qarn::TLongIntListCom* TMainComHub::GetSelectedItems() {
    THubArgs args;
    if (NotifySlot(THubSlot::GetSelectedItems, args, false) && args.AnswerIds)
        return args.AnswerIds;
    return new qarn::TLongIntListCom();
}

void TMainComHub::SetSelectedItems(qarn::TLongIntListCom* ids) {
    THubArgs args;
    args.Ids = ids;
    NotifySlot(THubSlot::SetSelectedItems, args);
}

void TMainComHub::NotifyBeforeItemsAction() {
    THubArgs args;
    NotifySlot(THubSlot::BeforeItemsAction, args);
}

void TMainComHub::NotifyItemsActionDone() {
    THubArgs args;
    NotifySlot(THubSlot::ItemsActionDone, args);
}

std::int32_t TMainComHub::GetActiveModelId() {
    THubArgs args;
    // Returns 0 when no enabled handler answered.
    return NotifySlot(THubSlot::GetActiveModelId, args, false) ? args.AnswerId : 0;
}

void TMainComHub::NotifyItemSaved(TElementData* item, std::int32_t value) {
    THubArgs args;
    args.Item = item;
    args.Value = value;
    NotifySlot(THubSlot::ItemSaved, args);
}

void TMainComHub::RequestDeleteItem(TElementData* item) {
    THubArgs args;
    args.Item = item;
    NotifySlot(THubSlot::RequestDeleteItem, args);
}

bool TMainComHub::RequestPick(std::uint16_t itemType, std::int32_t forItemId) {
    THubArgs args;
    args.Value = itemType;
    args.ItemId = forItemId;
    // True only when a handler ran and set Accepted.
    return NotifySlot(THubSlot::RequestPick, args) && args.Accepted;
}

TMainComHub& MainComHub() {
    if (!GMainComHub)
        new TMainComHub();
    return *GMainComHub;
}

void FreeMainComHub() {
    // The destructor clears GMainComHub, so the next MainComHub call makes a new hub.
    delete GMainComHub;
}

} // namespace morvane
