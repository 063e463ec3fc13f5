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
    THubMethod(std::int32_t id, THubHandler handler, TCommunicationsHubAbstract* hub);
    // Ends the registration with the hub that made it, when that hub still
    // exists.
    ~THubMethod();
    THubMethod(const THubMethod&) = delete;
    THubMethod& operator=(const THubMethod&) = delete;

    std::int32_t Id() const { return id_; }
    void Call(THubArgs& args) const { handler_(args); }

    bool Enabled = true;
    std::string Description;

private:
    friend class TCommunicationsHubAbstract;

    std::int32_t id_;
    THubHandler handler_;
    TCommunicationsHubAbstract* hub_;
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
    THubMethod* RegisterMethod(THubHandler handler);
    // Null for a negative id or one that is not registered.
    THubMethod* FindMethod(std::int32_t id) const;

    bool Active = true;
    std::string Name = "HubAbstract";

private:
    friend class THubMethod;
    void Unregister(THubMethod* method);

    std::map<std::int32_t, THubMethod*> methods_;
    std::int32_t nextId_ = 0;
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

    // Registers handler for the active-model-changed list; the caller owns
    // the answer.
    THubMethod* RegisterNotifyActiveModelChanged(std::function<void(std::int32_t)> handler);
    // Registers handler for another list or takes a single slot.
    THubMethod* RegisterList(THubList list, THubHandler handler);
    THubMethod* RegisterSlot(THubSlot slot, THubHandler handler);

    void NotifyActiveModelChanged(std::int32_t modelId);
    void NotifyActiveModelChanging(std::int32_t modelId);
    void NotifyItemDeleting(TElementData* item);
    void NotifyItemChanged(TElementData* item);
    // A new list; empty without a handler.
    qarn::TLongIntListCom* GetSelectedItems();
    void SetSelectedItems(qarn::TLongIntListCom* ids);
    void NotifyBeforeItemsAction();
    void NotifyItemsActionDone();
    // 0 without a handler.
    std::int32_t GetActiveModelId();
    void NotifyItemSaved(TElementData* item, std::int32_t value);
    void RequestDeleteItem(TElementData* item);
    // Asks the map click handling to let the user pick an item of itemType
    // for the item forItemId; False when nothing takes the request.
    bool RequestPick(std::uint16_t itemType, std::int32_t forItemId);

private:
    void NotifyList(THubList list, THubArgs& args);
    // With resetMissing a slot whose method is gone is set back to none.
    bool NotifySlot(THubSlot slot, THubArgs& args, bool resetMissing = true);

    std::map<THubList, std::vector<std::int32_t>> lists_;
    std::map<THubSlot, std::int32_t> slots_;
};

// The program-wide hub, made on first use.
TMainComHub& MainComHub();
// Frees the program-wide hub (at shut-down and between tests).
void FreeMainComHub();

} // namespace morvane
