#include "morvane/ElemBuf.h"

#include "contracts/db51/GenInfo.h"
#include "contracts/elements/ElemData.h"

#include <algorithm>
#include <array>

namespace morvane {

namespace {

constexpr std::uint8_t kLinksChanged = 0x20;
constexpr std::uint8_t kKidIdsToRenumber = 0x80;

std::array<std::int32_t*, 3> Links(db51::TAttributesInfo& info) {
    return {&info.LinkedId1, &info.LinkedId2, &info.LinkedId3};
}

} // namespace

TElementData* ItemAt(const TElementDataList& list, int index) {
    return static_cast<TElementData*>(list.Get(index));
}

TElementDataBuffer::~TElementDataBuffer() {
    items_.ForEach([](std::int32_t, const TEntry& entry) { entry.Item->Release(); });
}

TElementData* TElementDataBuffer::FindItem(std::int32_t id) {
    if (const TEntry* entry = items_.Find(id))
        return entry->Item;
    if (id >= 0)
        return nullptr;
    if (!kidIndex_.IsBuilt())
        kidIndex_.Build([this](auto add) {
            items_.ForEach([&add](std::int32_t, const TEntry& entry) {
                const std::int32_t first = entry.Item->GetFirstKidId();
                for (int k = 0; k < entry.Item->KidCount(); ++k)
                    if (TElementData* kid = entry.Item->GetKid(k))
                        add(first - k, kid);
            });
        });
    return kidIndex_.Find(id);
}

void TElementDataBuffer::RecordLinks(const TElementData& item) {
    db51::TAttributesInfo* info = item.GetAttributesInfo();
    if (!info)
        return;
    for (std::int32_t* link : Links(*info))
        if (*link > 0)
            linkedIds_.Insert(*link);
}

void TElementDataBuffer::RecordKids(const TElementData& item) {
    kidIndex_.Drop();
    TElementKidInfo& info = *kidInfo_.Insert(item.GetId()).first;
    info.FirstKidId = item.GetFirstKidId();
    info.KidCount = item.KidCount();
    nextKidId_ = std::min(nextKidId_, info.FirstKidId - info.KidCount);
}

TElementData* TElementDataBuffer::AddItem(TElementData* item) {
    const std::int32_t id = item->GetId();
    const std::uint8_t state = item->GetState();
    const auto [entry, isNew] = items_.Insert(id);
    TElementData* cached = item;
    if (isNew) {
        *entry = TEntry{item, item->ItemType, item->GetGroupId()};
        groups_.Insert(entry->GroupId).first->Insert(id);
        types_.Insert(entry->Type).first->Insert(id);
    } else {
        cached = entry->Item;
        if (cached != item) {
            if (cached->HasKids())
                kidIndex_.Drop();
            cached->Assign(item);
        }
    }
    // Keep the indexes in step with the object: a changed group or type
    // moves the id to its new list.
    if (entry->GroupId != cached->GetGroupId()) {
        groups_.Insert(entry->GroupId).first->Erase(id);
        entry->GroupId = cached->GetGroupId();
        groups_.Insert(entry->GroupId).first->Insert(id);
    }
    if (entry->Type != cached->ItemType) {
        types_.Insert(entry->Type).first->Erase(id);
        entry->Type = cached->ItemType;
        types_.Insert(entry->Type).first->Insert(id);
    }
    if (isNew || (state & kLinksChanged))
        RecordLinks(*cached);
    if (cached->HasKids() || (state & kKidIdsToRenumber))
        RecordKids(*cached);
    cached->SetState(0);
    return cached;
}

TElementDataList* TElementDataBuffer::RemoveItem(std::int32_t id, bool clearLinks) {
    auto* result = new TElementDataList();
    if (const TEntry* entry = items_.Find(id)) {
        groups_.Insert(entry->GroupId).first->Erase(id);
        types_.Insert(entry->Type).first->Erase(id);
        if (entry->Item->HasKids())
            kidIndex_.Drop();
        entry->Item->Release();
        items_.Erase(id);
    }
    kidInfo_.Erase(id);
    if (!clearLinks || !linkedIds_.Contains(id))
        return result;
    items_.ForEach([id, result](std::int32_t, const TEntry& entry) {
        TElementData* item = entry.Item;
        if (db51::TAttributesInfo* info = item->GetAttributesInfo()) {
            for (std::int32_t* link : Links(*info))
                if (*link == id) {
                    *link = 0;
                    item->SetState(item->GetState() | kLinksChanged);
                    result->Add(item);
                }
        }
        for (int k = 0; k < item->KidCount(); ++k) {
            TElementData* kid = item->GetKid(k);
            if (!kid || !kid->GetAttributesInfo())
                continue;
            for (std::int32_t* link : Links(*kid->GetAttributesInfo()))
                if (*link == id)
                    *link = 0;
        }
    });
    linkedIds_.Erase(id);
    return result;
}

void TElementDataBuffer::Reserve(const TItemCounts& counts) {
    auto more = [](const auto& ids, int count) {
        return static_cast<std::size_t>(ids.Size() + std::max(count, 0));
    };
    items_.Reserve(more(items_, counts.Items));
    // In ascending id order, so that the lists of new groups and types are
    // appended to the indexes.
    counts.PerGroup.ForEach([this, &more](std::int32_t groupId, int count) {
        TIdSet& ids = *groups_.Insert(groupId).first;
        ids.Reserve(more(ids, count));
    });
    counts.PerType.ForEach([this, &more](std::int32_t type, int count) {
        TIdSet& ids = *types_.Insert(type).first;
        ids.Reserve(more(ids, count));
    });
}

const TElementKidInfo* TElementDataBuffer::GetKidInfo(std::int32_t parentId) const {
    return kidInfo_.Find(parentId);
}

TElementDataList* TElementDataBuffer::ListOf(const TIdSet* ids) const {
    auto* list = new TElementDataList();
    if (ids) {
        // Merged first, so that each look-up is one search.
        items_.Merge();
        ids->ForEach([this, list](std::int32_t id, TNoValue) { list->Add(items_.Find(id)->Item); });
    }
    return list;
}

TElementDataList* TElementDataBuffer::GetModelItems() const {
    auto* list = new TElementDataList();
    list->SetCapacity(items_.Size());
    items_.ForEach([list](std::int32_t, const TEntry& entry) { list->Add(entry.Item); });
    return list;
}

TElementDataList* TElementDataBuffer::GetItemsOfType(std::uint16_t type) const {
    return ListOf(types_.Find(type));
}

TElementDataList* TElementDataBuffer::GetItemsInGroup(std::int32_t groupId) const {
    return ListOf(groups_.Find(groupId));
}

TElementDataList* TElementDataBuffer::GetItemsOfTypeInGroup(std::int32_t groupId,
                                                            std::uint16_t type) const {
    auto* list = new TElementDataList();
    const TIdSet* group = groups_.Find(groupId);
    if (!group)
        return list;
    items_.Merge();
    group->ForEach([this, list, type](std::int32_t id, TNoValue) {
        const TEntry* entry = items_.Find(id);
        if (entry->Type == type)
            list->Add(entry->Item);
    });
    return list;
}

TElementData* TMapsBuffer::FindItem(std::int32_t mapId, std::int32_t id) {
    TMapBuffer* model = GetModel(mapId);
    return model ? model->Items.FindItem(id) : nullptr;
}

TElementData* TMapsBuffer::AddItem(std::int32_t mapId, TElementData* item) {
    TMapBuffer* model = GetModel(mapId);
    if (!model)
        throw plat::Exception("An item cannot be cached without a model");
    return model->Items.AddItem(item);
}

TElementDataList* TMapsBuffer::RemoveItem(std::int32_t mapId, std::int32_t id, bool clearLinks) {
    TMapBuffer* model = GetModel(mapId);
    return model ? model->Items.RemoveItem(id, clearLinks) : new TElementDataList();
}

const TElementKidInfo* TMapsBuffer::GetKidInfo(std::int32_t mapId, std::int32_t parentId) {
    TMapBuffer* model = GetModel(mapId);
    return model ? model->Items.GetKidInfo(parentId) : nullptr;
}

std::int32_t TMapsBuffer::GetNextKidId(std::int32_t mapId) {
    TMapBuffer* model = GetModel(mapId);
    return model ? model->Items.GetNextKidId() : -1;
}

void TMapsBuffer::ReserveItems(std::int32_t mapId, const TItemCounts& counts) {
    if (TMapBuffer* model = GetModel(mapId))
        model->Items.Reserve(counts);
}

plat::TObjectArena& TMapsBuffer::ModelArena(std::int32_t mapId) {
    TMapBuffer* model = GetModel(mapId);
    if (!model)
        throw plat::Exception("Items cannot be made without a model");
    return model->Arena.Arena();
}

TElementDataList* TMapsBuffer::GetModelItems(std::int32_t mapId) {
    TMapBuffer* model = GetModel(mapId);
    return model ? model->Items.GetModelItems() : new TElementDataList();
}

TElementDataList* TMapsBuffer::GetItemsOfType(std::int32_t mapId, std::uint16_t type) {
    TMapBuffer* model = GetModel(mapId);
    return model ? model->Items.GetItemsOfType(type) : new TElementDataList();
}

TElementDataList* TMapsBuffer::GetItemsInGroup(std::int32_t mapId, std::int32_t groupId) {
    TMapBuffer* model = GetModel(mapId);
    return model ? model->Items.GetItemsInGroup(groupId) : new TElementDataList();
}

TElementDataList* TMapsBuffer::GetItemsOfTypeInGroup(std::int32_t mapId, std::int32_t groupId,
                                                     std::uint16_t type) {
    TMapBuffer* model = GetModel(mapId);
    return model ? model->Items.GetItemsOfTypeInGroup(groupId, type) : new TElementDataList();
}

TMapsBuffer& MapsBuffer51() {
    static TMapsBuffer buffer;
    return buffer;
}

} // namespace morvane
