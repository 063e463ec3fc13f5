#include "morvane/ElemBuf.h"

#include "db51/GenInfo.h"
#include "morvane/ElemData.h"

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
    for (auto& [Id, Entry] : items_)
        Entry.Item->Release();
}

TElementData* TElementDataBuffer::FindItem(std::int32_t id) {
    if (auto it = items_.find(id); it != items_.end())
        return it->second.Item;
    if (id >= 0)
        return nullptr;
    if (!kidIndex_) {
        kidIndex_ = std::make_unique<std::unordered_map<std::int32_t, TElementData*>>();
        for (auto& [ParentId, Entry] : items_) {
            TElementData* parent = Entry.Item;
            const std::int32_t first = parent->GetFirstKidId();
            for (int k = 0; k < parent->KidCount(); ++k)
                if (TElementData* kid = parent->GetKid(k))
                    kidIndex_->emplace(first - k, kid);
        }
    }
    auto it = kidIndex_->find(id);
    return it == kidIndex_->end() ? nullptr : it->second;
}

void TElementDataBuffer::RecordLinks(const TElementData& item) {
    db51::TAttributesInfo* info = item.GetAttributesInfo();
    if (!info)
        return;
    for (std::int32_t* link : Links(*info))
        if (*link > 0)
            linkedIds_.insert(*link);
}

void TElementDataBuffer::RecordKids(const TElementData& item) {
    kidIndex_.reset();
    TElementKidInfo& info = kidInfo_[item.GetId()];
    info.FirstKidId = item.GetFirstKidId();
    info.KidCount = item.KidCount();
    nextKidId_ = std::min(nextKidId_, info.FirstKidId - info.KidCount);
}

TElementData* TElementDataBuffer::AddItem(TElementData* item) {
    const std::int32_t id = item->GetId();
    const std::uint8_t state = item->GetState();
    // One search finds the item or the place of a new one; ids mostly arrive
    // in ascending order, so a new id usually goes at the end of its lists.
    auto it = items_.lower_bound(id);
    const bool isNew = it == items_.end() || it->first != id;
    TElementData* cached = item;
    if (isNew) {
        it = items_.emplace_hint(it, id, TEntry{item, item->ItemType, item->GetGroupId()});
        std::set<std::int32_t>& group = groups_[item->GetGroupId()];
        group.insert(group.end(), id);
        std::set<std::int32_t>& type = types_[item->ItemType];
        type.insert(type.end(), id);
    } else {
        cached = it->second.Item;
        if (cached != item) {
            if (cached->HasKids())
                kidIndex_.reset();
            cached->Assign(item);
        }
    }
    TEntry& entry = it->second;
    // Keep the indexes in step with the object: a changed group or type
    // moves the id to its new list.
    if (entry.GroupId != cached->GetGroupId()) {
        groups_[entry.GroupId].erase(id);
        entry.GroupId = cached->GetGroupId();
        groups_[entry.GroupId].insert(id);
    }
    if (entry.Type != cached->ItemType) {
        types_[entry.Type].erase(id);
        entry.Type = cached->ItemType;
        types_[entry.Type].insert(id);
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
    if (auto it = items_.find(id); it != items_.end()) {
        groups_[it->second.GroupId].erase(id);
        types_[it->second.Type].erase(id);
        if (it->second.Item->HasKids())
            kidIndex_.reset();
        it->second.Item->Release();
        items_.erase(it);
    }
    kidInfo_.erase(id);
    if (!clearLinks || !linkedIds_.count(id))
        return result;
    for (auto& [ItemId, Entry] : items_) {
        TElementData* item = Entry.Item;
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
    }
    linkedIds_.erase(id);
    return result;
}

const TElementKidInfo* TElementDataBuffer::GetKidInfo(std::int32_t parentId) const {
    auto it = kidInfo_.find(parentId);
    return it == kidInfo_.end() ? nullptr : &it->second;
}

TElementDataList* TElementDataBuffer::ListOf(const std::set<std::int32_t>* ids) const {
    auto* list = new TElementDataList();
    if (ids)
        for (std::int32_t id : *ids)
            list->Add(items_.at(id).Item);
    return list;
}

TElementDataList* TElementDataBuffer::GetModelItems() const {
    auto* list = new TElementDataList();
    for (const auto& [Id, Entry] : items_)
        list->Add(Entry.Item);
    return list;
}

TElementDataList* TElementDataBuffer::GetItemsOfType(std::uint16_t type) const {
    auto it = types_.find(type);
    return ListOf(it == types_.end() ? nullptr : &it->second);
}

TElementDataList* TElementDataBuffer::GetItemsInGroup(std::int32_t groupId) const {
    auto it = groups_.find(groupId);
    return ListOf(it == groups_.end() ? nullptr : &it->second);
}

TElementDataList* TElementDataBuffer::GetItemsOfTypeInGroup(std::int32_t groupId,
                                                            std::uint16_t type) const {
    auto* list = new TElementDataList();
    auto group = groups_.find(groupId);
    auto ofType = types_.find(type);
    if (group == groups_.end() || ofType == types_.end())
        return list;
    for (std::int32_t id : group->second)
        if (ofType->second.count(id))
            list->Add(items_.at(id).Item);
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
