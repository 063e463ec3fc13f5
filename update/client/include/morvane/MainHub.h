// The program-wide notification hub: views, element caches and application
// elements tell each other about the active model, item changes and
// selections through it without knowing each other. A registrant owns the
// THubMethod it is handed and ends its registration by freeing it; ids that
// lists and slots still hold are dropped lazily at the next notification.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qarn {
class TLongIntListCom;
}

namespace morvane {

class TElementData;
class TCommunicationsHubAbstract;

// What a notification carries; a handler reads the fields its notification
// sets and may answer through the Answer fields.
struct THubArgs {
    std::int32_t ModelId = 0;
    TElementData* Item = nullptr;
    std::int32_t Value = 0;
    std::int32_t ItemId = 0;
    qarn::TLongIntListCom* Ids = nullptr;
    // Answers of the handler.
    std::int32_t AnswerId = 0;
    qarn::TLongIntListCom* AnswerIds = nullptr;
    bool Accepted = false;
};

using THubHandler = std::function<void(THubArgs&)>;

// One registration: its id, its handler and whether it is called.
class THubMethod {
public:
    THubMethod(std::int32_t Id, THubHandler Handler, TCommunicationsHubAbstract* Hub);
    // Ends the registration with the hub that made it, when that hub still
    // exists.
    ~THubMethod();
    THubMethod(const THubMethod&) = delete;
    THubMethod& operator=(const THubMethod&) = delete;

    std::int32_t Id() const { return FId; }
    void Call(THubArgs& Args) const { FHandler(Args); }

    bool Enabled = true;
    std::string Description;

private:
    friend class TCommunicationsHubAbstract;

    std::int32_t FId;
    THubHandler FHandler;
    TCommunicationsHubAbstract* FHub;
};

class TCommunicationsHubAbstract {
public:
    TCommunicationsHubAbstract();
    // Registrations that outlive the hub are detached, not freed: they belong
    // to their registrants.
    virtual ~TCommunicationsHubAbstract();
    TCommunicationsHubAbstract(const TCommunicationsHubAbstract&) = delete;
    TCommunicationsHubAbstract& operator=(const TCommunicationsHubAbstract&) = delete;

    // A new registration under the next id (ids are never reused); the
    // caller owns it.
    THubMethod* RegisterMethod(THubHandler Handler);
    // Null for a negative id or one that is not registered.
    THubMethod* FindMethod(std::int32_t Id) const;

    bool Active = true;
    std::string Name = "HubAbstract";

private:
    friend class THubMethod;
    void Unregister(THubMethod* Method);

    std::map<std::int32_t, THubMethod*> FMethods;
    std::int32_t FNextId = 0;
};

// The notifications of the program.
enum class THubList {
    ActiveModelChanged,
    ActiveModelChanging,
    ItemDeleting,
    ItemChanged,
};
enum class THubSlot {
    GetSelectedItems,
    SetSelectedItems,
    BeforeItemsAction,
    ItemsActionDone,
    GetActiveModelId,
    ItemSaved,
    RequestDeleteItem,
    // The map pick of an item edit: Value the item type, ItemId the item
    // edited; the handler sets Accepted when the map takes the pick.
    RequestPick,
};

class TMainComHub : public TCommunicationsHubAbstract {
public:
    // Frees the program-wide hub that exists now and becomes it.
    TMainComHub();
    ~TMainComHub() override;

    // Registers Handler for the active-model-changed list; the caller owns
    // the answer.
    THubMethod* RegisterNotifyActiveModelChanged(std::function<void(std::int32_t)> Handler);
    // Registers Handler for another list or takes a single slot.
    THubMethod* RegisterList(THubList List, THubHandler Handler);
    THubMethod* RegisterSlot(THubSlot Slot, THubHandler Handler);

    void NotifyActiveModelChanged(std::int32_t ModelId);
    void NotifyActiveModelChanging(std::int32_t ModelId);
    void NotifyItemDeleting(TElementData* Item);
    void NotifyItemChanged(TElementData* Item);
    // A new list; empty without a handler.
    qarn::TLongIntListCom* GetSelectedItems();
    void SetSelectedItems(qarn::TLongIntListCom* Ids);
    void NotifyBeforeItemsAction();
    void NotifyItemsActionDone();
    // 0 without a handler.
    std::int32_t GetActiveModelId();
    void NotifyItemSaved(TElementData* Item, std::int32_t Value);
    void RequestDeleteItem(TElementData* Item);
    // Asks the map click handling to let the user pick an item of ItemType
    // for the item ForItemId; False when nothing takes the request.
    bool RequestPick(std::uint16_t ItemType, std::int32_t ForItemId);

private:
    void NotifyList(THubList List, THubArgs& Args);
    // ResetMissing: a slot whose method is gone is set back to none.
    bool NotifySlot(THubSlot Slot, THubArgs& Args, bool ResetMissing = true);

    std::map<THubList, std::vector<std::int32_t>> FLists;
    std::map<THubSlot, std::int32_t> FSlots;
};

// The program-wide hub, made on first use.
TMainComHub& MainComHub();
// Frees the program-wide hub (at shut-down and between tests).
void FreeMainComHub();

} // namespace morvane
