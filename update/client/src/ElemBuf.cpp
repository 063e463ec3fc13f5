/*
 * Caches element data objects for each map, keyed by id, and answers look-ups by id, by type, by
 * group, or by both. Each entry holds the object with the group and type it had when last added.
 * The per-group and per-type id sets are built on the first query that needs them, and from then
 * on AddItem and RemoveItem keep them current. An uncached negative id is looked up as a kid
 * through a kid index that is built on demand and dropped whenever kids may have changed. Link
 * targets are recorded so that RemoveItem can zero links that point at a removed id. TMapsBuffer
 * passes each call to the buffer of the given map, and MapsBuffer51 returns its one shared
 * instance.
 */
#include "morvane/ElemBuf.h"

#include "contracts/db51/GenInfo.h"
#include "contracts/elements/ElemData.h"

#include <algorithm>
#include <array>

namespace morvane {

namespace {

// A state bit on an item passed to AddItem that makes it record the item's links again. RemoveItem
// sets it on items whose links it zeroes.
constexpr std::uint8_t kLinksChanged = 0x20;
// A state bit that makes AddItem record kid info even when the item has no kids.
constexpr std::uint8_t kKidIdsToRenumber = 0x80;

// Pointers to the three link fields, so that loops can read or zero them in place.
std::array<std::int32_t*, 3> Links(db51::TAttributesInfo& info) {
    return {&info.LinkedId1, &info.LinkedId2, &info.LinkedId3};
}

} // namespace

// Casts the list's entry at index to element data; no range check is made here.
TElementData* ItemAt(const TElementDataList& list, int index) {
    return static_cast<TElementData*>(list.Get(index));
}

TElementDataBuffer::~TElementDataBuffer() {
    items_.ForEach([](std::int32_t, const TEntry& entry) { entry.Item->Release(); });
}

// Cached ids are tried first, and only negative ids can be kids. Kid k of a parent whose first kid
// id is F has id F - k: F = -10 with three kids gives -10, -11 and -12. The index is built from
// every cached parent on the first negative miss and reused until it is dropped.
TElementData* TElementDataBuffer::FindItem(std::int32_t id) {
    if (const TEntry* entry = items_.Find(id))
        return entry->Item;
    // A non-negative id that is not cached returns null without building the index.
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

// Only positive link ids are added. The set grows here and shrinks only in RemoveItem.
void TElementDataBuffer::RecordLinks(const TElementData& item) {
    db51::TAttributesInfo* info = item.GetAttributesInfo();
    if (!info)
        return;
    for (std::int32_t* link : Links(*info))
        if (*link > 0)
            linkedIds_.Insert(*link);
}

// Stores the parent's first kid id and count, and lowers nextKidId_ below every recorded kid. A
// first kid id of -20 with 4 kids (-20 to -23) makes it at most -24.
void TElementDataBuffer::RecordKids(const TElementData& item) {
    kidIndex_.Drop();
    TElementKidInfo& info = *kidInfo_.Insert(item.GetId()).first;
    info.FirstKidId = item.GetFirstKidId();
    info.KidCount = item.KidCount();
    nextKidId_ = std::min(nextKidId_, info.FirstKidId - info.KidCount);
}

// A new id caches the passed object itself. A known id keeps the cached object and copies the
// passed one into it with Assign. The cached pointer is returned and should be used from then on.
TElementData* TElementDataBuffer::AddItem(TElementData* item) {
    const std::int32_t id = item->GetId();
    // The state is read before Assign and SetState(0), because its bits decide whether links and
    // kids are recorded below.
    const std::uint8_t state = item->GetState();
    const auto [entry, isNew] = items_.Insert(id);
    TElementData* cached = item;
    if (isNew) {
        *entry = TEntry{item, item->ItemType, item->GetGroupId()};
        // Before the lists are built, BuildLists adds every entry itself, so they are only kept up
        // to date once built.
        if (listsBuilt_) {
            groups_.Insert(entry->GroupId).first->Insert(id);
            types_.Insert(entry->Type).first->Insert(id);
        }
    } else {
        cached = entry->Item;
        if (cached != item) {
            // The kid index points at the cached object's kids, which Assign may change.
            if (cached->HasKids())
                kidIndex_.Drop();
            cached->Assign(item);
        }
    }
    // Keep the entry, and the lists while they are built, in step with the
    // object: a changed group or type moves the id to its new list.
    if (entry->GroupId != cached->GetGroupId()) {
        if (listsBuilt_) {
            groups_.Insert(entry->GroupId).first->Erase(id);
            groups_.Insert(cached->GetGroupId()).first->Insert(id);
        }
        entry->GroupId = cached->GetGroupId();
    }
    if (entry->Type != cached->ItemType) {
        if (listsBuilt_) {
            types_.Insert(entry->Type).first->Erase(id);
            types_.Insert(cached->ItemType).first->Insert(id);
        }
        entry->Type = cached->ItemType;
    }
    // New items always record their links; known items only when flagged.
    if (isNew || (state & kLinksChanged))
        RecordLinks(*cached);
    if (cached->HasKids() || (state & kKidIdsToRenumber))
        RecordKids(*cached);
    // Cleared so that the cached object counts as unchanged until it is modified again.
    cached->SetState(0);
    return cached;
}

// Returns a new list of the still-cached items whose links were zeroed. Link clearing runs even
// when the id itself is not cached, as long as it is a recorded link target.
TElementDataList* TElementDataBuffer::RemoveItem(std::int32_t id, bool clearLinks) {
    auto* result = new TElementDataList();
    if (const TEntry* entry = items_.Find(id)) {
        if (listsBuilt_) {
            groups_.Insert(entry->GroupId).first->Erase(id);
            types_.Insert(entry->Type).first->Erase(id);
        }
        if (entry->Item->HasKids())
            kidIndex_.Drop();
        // Released while the entry is still valid; Erase ends that entry.
        entry->Item->Release();
        items_.Erase(id);
    }
    kidInfo_.Erase(id);
    // The scan of every item is skipped unless it was asked for and the id was recorded as a link
    // target.
    if (!clearLinks || !linkedIds_.Contains(id))
        return result;
    items_.ForEach([id, result](std::int32_t, const TEntry& entry) {
        TElementData* item = entry.Item;
        if (db51::TAttributesInfo* info = item->GetAttributesInfo()) {
            for (std::int32_t* link : Links(*info))
                if (*link == id) {
                    *link = 0;
                    // Flagged so that a later AddItem of this item records its links again.
                    item->SetState(item->GetState() | kLinksChanged);
                    result->Add(item);
                }
        }
        // Kids' links are zeroed too, but kids are neither flagged nor listed.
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

void TElementDataBuffer::Reserve(int count) {
    // A negative count counts as zero; room is kept for the current items plus count.
    items_.Reserve(static_cast<std::size_t>(items_.Size() + std::max(count, 0)));
}

// One walk in ascending id order appends every id to its lists, each sized
// first to what it will hold, so that no list grows while it is filled.
void TElementDataBuffer::BuildLists() const {
    // Built once; after that AddItem and RemoveItem keep the lists current.
    if (listsBuilt_)
        return;
    // Counting pass: how many ids each group and type will hold.
    TIdMap<int> perGroup;
    TIdMap<int> perType;
    items_.ForEach([&perGroup, &perType](std::int32_t, const TEntry& entry) {
        ++*perGroup.Insert(entry.GroupId).first;
        ++*perType.Insert(entry.Type).first;
    });
    // In ascending key order, so that each list is appended to its index.
    perGroup.ForEach([this](std::int32_t groupId, int count) {
        groups_.Insert(groupId).first->Reserve(static_cast<std::size_t>(count));
    });
    perType.ForEach([this](std::int32_t type, int count) {
        types_.Insert(type).first->Reserve(static_cast<std::size_t>(count));
    });
    // Third pass: appends each id, in ascending order, to its group and type lists.
    items_.ForEach([this](std::int32_t id, const TEntry& entry) {
        groups_.Find(entry.GroupId)->Insert(id);
        types_.Find(entry.Type)->Insert(id);
    });
    listsBuilt_ = true;
}

// Null when the parent's kids were never recorded.
const TElementKidInfo* TElementDataBuffer::GetKidInfo(std::int32_t parentId) const {
    return kidInfo_.Find(parentId);
}

// Null ids, meaning no such type or group, give an empty list. The caller gets a new list each
// time.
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
    BuildLists();
    return ListOf(types_.Find(type));
}

TElementDataList* TElementDataBuffer::GetItemsInGroup(std::int32_t groupId) const {
    BuildLists();
    return ListOf(groups_.Find(groupId));
}

// Walks the group's ids and keeps those of the type; an unknown group gives an empty list.
TElementDataList* TElementDataBuffer::GetItemsOfTypeInGroup(std::int32_t groupId,
                                                            std::uint16_t type) const {
    BuildLists();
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
    // An unknown map gives a new empty list, so callers always get a list.
    return model ? model->Items.RemoveItem(id, clearLinks) : new TElementDataList();
}

const TElementKidInfo* TMapsBuffer::GetKidInfo(std::int32_t mapId, std::int32_t parentId) {
    TMapBuffer* model = GetModel(mapId);
    return model ? model->Items.GetKidInfo(parentId) : nullptr;
}

std::int32_t TMapsBuffer::GetNextKidId(std::int32_t mapId) {
    TMapBuffer* model = GetModel(mapId);
    // Returns -1 when the map is unknown.
    return model ? model->Items.GetNextKidId() : -1;
}

void TMapsBuffer::ReserveItems(std::int32_t mapId, int count) {
    if (TMapBuffer* model = GetModel(mapId))
        model->Items.Reserve(count);
}

plat::TObjectArena& TMapsBuffer::ModelArena(std::int32_t mapId) {
    TMapBuffer* model = GetModel(mapId);
    // Throws when the map has no model.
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
    // A function-local static, made on the first call.
    static TMapsBuffer buffer;
    return buffer;
}

} // namespace morvane
