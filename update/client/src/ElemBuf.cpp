#include "morvane/ElemBuf.h"

#include "db51/GenInfo.h"
#include "morvane/ElemData.h"

#include <algorithm>
#include <array>

namespace morvane {

namespace {

constexpr std::uint8_t kLinksChanged = 0x20;
constexpr std::uint8_t kKidIdsToRenumber = 0x80;

std::array<std::int32_t*, 3> Links(db51::TAttributesInfo& Info) {
    return {&Info.LinkedId1, &Info.LinkedId2, &Info.LinkedId3};
}

} // namespace

TElementData* ItemAt(const TElementDataList& List, int Index) {
    return static_cast<TElementData*>(List.Get(Index));
}

TElementDataBuffer::~TElementDataBuffer() {
    for (auto& [Id, Entry] : FItems)
        Entry.Item->Release();
}

TElementData* TElementDataBuffer::FindItem(std::int32_t Id) {
    if (auto It = FItems.find(Id); It != FItems.end())
        return It->second.Item;
    if (Id >= 0)
        return nullptr;
    if (!FKidIndex) {
        FKidIndex = std::make_unique<std::unordered_map<std::int32_t, TElementData*>>();
        for (auto& [ParentId, Entry] : FItems) {
            TElementData* Parent = Entry.Item;
            const std::int32_t First = Parent->GetFirstKidId();
            for (int K = 0; K < Parent->KidCount(); ++K)
                if (TElementData* Kid = Parent->GetKid(K))
                    FKidIndex->emplace(First - K, Kid);
        }
    }
    auto It = FKidIndex->find(Id);
    return It == FKidIndex->end() ? nullptr : It->second;
}

void TElementDataBuffer::RecordLinks(const TElementData& Item) {
    db51::TAttributesInfo* Info = Item.GetAttributesInfo();
    if (!Info)
        return;
    for (std::int32_t* Link : Links(*Info))
        if (*Link > 0)
            FLinkedIds.insert(*Link);
}

void TElementDataBuffer::RecordKids(const TElementData& Item) {
    FKidIndex.reset();
    TElementKidInfo& Info = FKidInfo[Item.GetId()];
    Info.FirstKidId = Item.GetFirstKidId();
    Info.KidCount = Item.KidCount();
    FNextKidId = std::min(FNextKidId, Info.FirstKidId - Info.KidCount);
}

TElementData* TElementDataBuffer::AddItem(TElementData* Item) {
    const std::int32_t Id = Item->GetId();
    const std::uint8_t State = Item->GetState();
    auto It = FItems.find(Id);
    const bool IsNew = It == FItems.end();
    TElementData* Cached = Item;
    if (IsNew) {
        It = FItems.emplace(Id, TEntry{Item, Item->ItemType, Item->GetGroupId()}).first;
        FGroups[Item->GetGroupId()].insert(Id);
        FTypes[Item->ItemType].insert(Id);
    } else {
        Cached = It->second.Item;
        if (Cached != Item) {
            if (Cached->HasKids())
                FKidIndex.reset();
            Cached->Assign(Item);
        }
    }
    TEntry& Entry = It->second;
    // Keep the indexes in step with the object: a changed group or type
    // moves the id to its new list.
    if (Entry.GroupId != Cached->GetGroupId()) {
        FGroups[Entry.GroupId].erase(Id);
        Entry.GroupId = Cached->GetGroupId();
        FGroups[Entry.GroupId].insert(Id);
    }
    if (Entry.Type != Cached->ItemType) {
        FTypes[Entry.Type].erase(Id);
        Entry.Type = Cached->ItemType;
        FTypes[Entry.Type].insert(Id);
    }
    if (IsNew || (State & kLinksChanged))
        RecordLinks(*Cached);
    if (Cached->HasKids() || (State & kKidIdsToRenumber))
        RecordKids(*Cached);
    Cached->SetState(0);
    return Cached;
}

TElementDataList* TElementDataBuffer::RemoveItem(std::int32_t Id, bool ClearLinks) {
    auto* Result = new TElementDataList();
    if (auto It = FItems.find(Id); It != FItems.end()) {
        FGroups[It->second.GroupId].erase(Id);
        FTypes[It->second.Type].erase(Id);
        if (It->second.Item->HasKids())
            FKidIndex.reset();
        It->second.Item->Release();
        FItems.erase(It);
    }
    FKidInfo.erase(Id);
    if (!ClearLinks || !FLinkedIds.count(Id))
        return Result;
    for (auto& [ItemId, Entry] : FItems) {
        TElementData* Item = Entry.Item;
        if (db51::TAttributesInfo* Info = Item->GetAttributesInfo()) {
            for (std::int32_t* Link : Links(*Info))
                if (*Link == Id) {
                    *Link = 0;
                    Item->SetState(Item->GetState() | kLinksChanged);
                    Result->Add(Item);
                }
        }
        for (int K = 0; K < Item->KidCount(); ++K) {
            TElementData* Kid = Item->GetKid(K);
            if (!Kid || !Kid->GetAttributesInfo())
                continue;
            for (std::int32_t* Link : Links(*Kid->GetAttributesInfo()))
                if (*Link == Id)
                    *Link = 0;
        }
    }
    FLinkedIds.erase(Id);
    return Result;
}

const TElementKidInfo* TElementDataBuffer::GetKidInfo(std::int32_t ParentId) const {
    auto It = FKidInfo.find(ParentId);
    return It == FKidInfo.end() ? nullptr : &It->second;
}

TElementDataList* TElementDataBuffer::ListOf(const std::set<std::int32_t>* Ids) const {
    auto* List = new TElementDataList();
    if (Ids)
        for (std::int32_t Id : *Ids)
            List->Add(FItems.at(Id).Item);
    return List;
}

TElementDataList* TElementDataBuffer::GetModelItems() const {
    auto* List = new TElementDataList();
    for (const auto& [Id, Entry] : FItems)
        List->Add(Entry.Item);
    return List;
}

TElementDataList* TElementDataBuffer::GetItemsOfType(std::uint16_t Type) const {
    auto It = FTypes.find(Type);
    return ListOf(It == FTypes.end() ? nullptr : &It->second);
}

TElementDataList* TElementDataBuffer::GetItemsInGroup(std::int32_t GroupId) const {
    auto It = FGroups.find(GroupId);
    return ListOf(It == FGroups.end() ? nullptr : &It->second);
}

TElementDataList* TElementDataBuffer::GetItemsOfTypeInGroup(std::int32_t GroupId,
                                                            std::uint16_t Type) const {
    auto* List = new TElementDataList();
    auto Group = FGroups.find(GroupId);
    auto OfType = FTypes.find(Type);
    if (Group == FGroups.end() || OfType == FTypes.end())
        return List;
    for (std::int32_t Id : Group->second)
        if (OfType->second.count(Id))
            List->Add(FItems.at(Id).Item);
    return List;
}

TElementData* TMapsBuffer::FindItem(std::int32_t MapId, std::int32_t Id) {
    TMapBuffer* Model = GetModel(MapId);
    return Model ? Model->Items.FindItem(Id) : nullptr;
}

TElementData* TMapsBuffer::AddItem(std::int32_t MapId, TElementData* Item) {
    TMapBuffer* Model = GetModel(MapId);
    if (!Model)
        throw plat::Exception("An item cannot be cached without a model");
    return Model->Items.AddItem(Item);
}

TElementDataList* TMapsBuffer::RemoveItem(std::int32_t MapId, std::int32_t Id, bool ClearLinks) {
    TMapBuffer* Model = GetModel(MapId);
    return Model ? Model->Items.RemoveItem(Id, ClearLinks) : new TElementDataList();
}

const TElementKidInfo* TMapsBuffer::GetKidInfo(std::int32_t MapId, std::int32_t ParentId) {
    TMapBuffer* Model = GetModel(MapId);
    return Model ? Model->Items.GetKidInfo(ParentId) : nullptr;
}

std::int32_t TMapsBuffer::GetNextKidId(std::int32_t MapId) {
    TMapBuffer* Model = GetModel(MapId);
    return Model ? Model->Items.GetNextKidId() : -1;
}

TElementDataList* TMapsBuffer::GetModelItems(std::int32_t MapId) {
    TMapBuffer* Model = GetModel(MapId);
    return Model ? Model->Items.GetModelItems() : new TElementDataList();
}

TElementDataList* TMapsBuffer::GetItemsOfType(std::int32_t MapId, std::uint16_t Type) {
    TMapBuffer* Model = GetModel(MapId);
    return Model ? Model->Items.GetItemsOfType(Type) : new TElementDataList();
}

TElementDataList* TMapsBuffer::GetItemsInGroup(std::int32_t MapId, std::int32_t GroupId) {
    TMapBuffer* Model = GetModel(MapId);
    return Model ? Model->Items.GetItemsInGroup(GroupId) : new TElementDataList();
}

TElementDataList* TMapsBuffer::GetItemsOfTypeInGroup(std::int32_t MapId, std::int32_t GroupId,
                                                     std::uint16_t Type) {
    TMapBuffer* Model = GetModel(MapId);
    return Model ? Model->Items.GetItemsOfTypeInGroup(GroupId, Type) : new TElementDataList();
}

TMapsBuffer& MapsBuffer51() {
    static TMapsBuffer Buffer;
    return Buffer;
}

} // namespace morvane
