// The 5.1 element cache: per model, every item the element-table wrapper has
// loaded or saved, indexed by group and by item type, with the kid ranges of
// parents, the ids other items link to and the model's next free kid id.
// Every reader of a 5.1 model's items reads them from here.
#pragma once

#include "morvane/IdMap.h"
#include "morvane/ModelBuffers.h"
#include "plat/ObjectArena.h"

#include <cstdint>

namespace morvane {

class TElementData;
class TElementDataList;

// The item at index of a list of items.
TElementData* ItemAt(const TElementDataList& list, int index);

// The kid range of a parent: ids FirstKidId, FirstKidId - 1, ... for
// KidCount kids.
struct TElementKidInfo {
    std::int32_t FirstKidId = 0;
    std::int32_t KidCount = 0;
};

// The cached items of one model; it owns them.
class TElementDataBuffer {
public:
    TElementDataBuffer() = default;
    ~TElementDataBuffer();
    TElementDataBuffer(const TElementDataBuffer&) = delete;
    TElementDataBuffer& operator=(const TElementDataBuffer&) = delete;

    // The item, or for a negative id the kid of that id; null otherwise.
    TElementData* FindItem(std::int32_t id);
    // Puts item into the cache and answers the object the cache keeps for
    // its id: item itself when the cache took it, else the cached object,
    // which took over item's data (item stays the caller's).
    TElementData* AddItem(TElementData* item);
    // Frees the item; with clearLinks, every cached item that linked to it
    // loses that link, gets the links-changed bit and is listed (once per
    // cleared link) in the new list the caller releases.
    TElementDataList* RemoveItem(std::int32_t id, bool clearLinks);
    // Valid until the cache next changes.
    const TElementKidInfo* GetKidInfo(std::int32_t parentId) const;
    // -1 while no parent has kids.
    std::int32_t GetNextKidId() const { return nextKidId_; }
    bool IsLinked(std::int32_t id) const { return linkedIds_.Contains(id); }
    int Count() const { return items_.Size(); }
    // Room for count more items, for a caller about to add them: the cache
    // then does not grow (and for a moment stand twice) while a model is
    // loaded.
    void Reserve(int count);

    // New lists in ascending id order; the caller releases the list only.
    // The lists by group and by type are indexed on the first such request
    // and kept in step from then on: a model that is only loaded, saved and
    // walked, as a conversion does, never pays for them.
    TElementDataList* GetModelItems() const;
    TElementDataList* GetItemsOfType(std::uint16_t type) const;
    TElementDataList* GetItemsInGroup(std::int32_t groupId) const;
    TElementDataList* GetItemsOfTypeInGroup(std::int32_t groupId, std::uint16_t type) const;

private:
    struct TEntry {
        TElementData* Item;
        std::uint16_t Type;   // the type list the id is in
        std::int32_t GroupId; // the group list the id is in
    };

    void RecordLinks(const TElementData& item);
    void RecordKids(const TElementData& item);
    void BuildLists() const;
    TElementDataList* ListOf(const TIdSet* ids) const;

    TIdMap<TEntry> items_;
    // Group id or item type -> the ids of its items, while listsBuilt_.
    mutable TIdMap<TIdSet> groups_;
    mutable TIdMap<TIdSet> types_;
    mutable bool listsBuilt_ = false;
    TIdSet linkedIds_;
    TIdMap<TElementKidInfo> kidInfo_;
    std::int32_t nextKidId_ = -1;
    // Built on the first negative lookup and dropped whenever a parent with
    // kids changes.
    TKidIndex<TElementData> kidIndex_;
};

class TMapBuffer {
public:
    // The model's new items and their parts are made here (see
    // TMapsBuffer::ModelArena); the items go before the hold.
    plat::TArenaHold Arena;
    TElementDataBuffer Items;
};

// Every model's cached items.
class TMapsBuffer : public TModelBuffers<TMapBuffer> {
public:
    TElementData* FindItem(std::int32_t mapId, std::int32_t id);
    // As TElementDataBuffer::AddItem, in mapId's buffer.
    TElementData* AddItem(std::int32_t mapId, TElementData* item);
    TElementDataList* RemoveItem(std::int32_t mapId, std::int32_t id, bool clearLinks);
    const TElementKidInfo* GetKidInfo(std::int32_t mapId, std::int32_t parentId);
    std::int32_t GetNextKidId(std::int32_t mapId);
    // See TElementDataBuffer::Reserve; nothing for mapId 0.
    void ReserveItems(std::int32_t mapId, int count);
    // The arena of mapId's items, for a caller about to make many of them
    // (plat::TArenaScope): they live until the model goes, and their room
    // goes with it in blocks. Raises for mapId 0.
    plat::TObjectArena& ModelArena(std::int32_t mapId);
    // New lists (empty for a model without such items); the caller releases
    // the list only.
    TElementDataList* GetModelItems(std::int32_t mapId);
    TElementDataList* GetItemsOfType(std::int32_t mapId, std::uint16_t type);
    TElementDataList* GetItemsInGroup(std::int32_t mapId, std::int32_t groupId);
    TElementDataList* GetItemsOfTypeInGroup(std::int32_t mapId, std::int32_t groupId,
                                            std::uint16_t type);
};

// The program's 5.1 element cache.
TMapsBuffer& MapsBuffer51();

} // namespace morvane
