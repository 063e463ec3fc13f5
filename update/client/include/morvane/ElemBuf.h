// The 5.1 element cache: per model, every item the element-table wrapper has
// loaded or saved, indexed by group and by item type, with the kid ranges of
// parents, the ids other items link to and the model's next free kid id.
// Every reader of a 5.1 model's items reads them from here.
#pragma once

#include "morvane/ModelBuffers.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

namespace morvane {

class TElementData;
class TElementDataList;

// The item at Index of a list of items.
TElementData* ItemAt(const TElementDataList& List, int Index);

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
    TElementData* FindItem(std::int32_t Id);
    // Puts Item into the cache and answers the object the cache keeps for
    // its id: Item itself when the cache took it, else the cached object,
    // which took over Item's data (Item stays the caller's).
    TElementData* AddItem(TElementData* Item);
    // Frees the item; with ClearLinks, every cached item that linked to it
    // loses that link, gets the links-changed bit and is listed (once per
    // cleared link) in the new list the caller releases.
    TElementDataList* RemoveItem(std::int32_t Id, bool ClearLinks);
    const TElementKidInfo* GetKidInfo(std::int32_t ParentId) const;
    // -1 while no parent has kids.
    std::int32_t GetNextKidId() const { return FNextKidId; }
    bool IsLinked(std::int32_t Id) const { return FLinkedIds.count(Id) > 0; }
    int Count() const { return static_cast<int>(FItems.size()); }

    // New lists in ascending id order; the caller releases the list only.
    TElementDataList* GetModelItems() const;
    TElementDataList* GetItemsOfType(std::uint16_t Type) const;
    TElementDataList* GetItemsInGroup(std::int32_t GroupId) const;
    TElementDataList* GetItemsOfTypeInGroup(std::int32_t GroupId, std::uint16_t Type) const;

private:
    struct TEntry {
        TElementData* Item;
        std::uint16_t Type;   // the type list the id is in
        std::int32_t GroupId; // the group list the id is in
    };

    void RecordLinks(const TElementData& Item);
    void RecordKids(const TElementData& Item);
    TElementDataList* ListOf(const std::set<std::int32_t>* Ids) const;

    std::map<std::int32_t, TEntry> FItems;
    std::map<std::int32_t, std::set<std::int32_t>> FGroups;
    std::map<std::uint16_t, std::set<std::int32_t>> FTypes;
    std::set<std::int32_t> FLinkedIds;
    std::map<std::int32_t, TElementKidInfo> FKidInfo;
    std::int32_t FNextKidId = -1;
    // Kid id -> kid, built on the first negative lookup and dropped whenever
    // a parent with kids changes.
    std::unique_ptr<std::unordered_map<std::int32_t, TElementData*>> FKidIndex;
};

class TMapBuffer {
public:
    TElementDataBuffer Items;
};

// Every model's cached items.
class TMapsBuffer : public TModelBuffers<TMapBuffer> {
public:
    TElementData* FindItem(std::int32_t MapId, std::int32_t Id);
    // As TElementDataBuffer::AddItem, in MapId's buffer.
    TElementData* AddItem(std::int32_t MapId, TElementData* Item);
    TElementDataList* RemoveItem(std::int32_t MapId, std::int32_t Id, bool ClearLinks);
    const TElementKidInfo* GetKidInfo(std::int32_t MapId, std::int32_t ParentId);
    std::int32_t GetNextKidId(std::int32_t MapId);
    // New lists (empty for a model without such items); the caller releases
    // the list only.
    TElementDataList* GetModelItems(std::int32_t MapId);
    TElementDataList* GetItemsOfType(std::int32_t MapId, std::uint16_t Type);
    TElementDataList* GetItemsInGroup(std::int32_t MapId, std::int32_t GroupId);
    TElementDataList* GetItemsOfTypeInGroup(std::int32_t MapId, std::int32_t GroupId,
                                            std::uint16_t Type);
};

// The program's 5.1 element cache.
TMapsBuffer& MapsBuffer51();

} // namespace morvane
