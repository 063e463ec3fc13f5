/*
 * Holds the in-memory data of one element in three forms. TSingleElementData keeps id, map,
 * method, group and state. TParentElementData adds numbered kid slots that it owns, and
 * TKidElementData is a kid tied to its parent. The base owns three optional parts (element info,
 * attributes, geometry), which it releases rather than deletes, and reports its memory as its
 * instance size plus those parts. Assign is layered: each class first runs its base's Assign and
 * then copies its own fields, and Clone builds a new object of the same class and Assigns from
 * this.
 */
#include "db50/ElemData.h"

#include "db50/GenInfo.h"
#include "db50/GeoInfo.h"

#include <defs/Defs.h>

namespace db50 {

// ---------------------------------------------------------------------------
// TElementData

TElementData::TElementData(std::uint16_t AItemType, std::size_t AInstanceSize)
    : ItemType(AItemType), InstanceSize(AInstanceSize) {}

TElementData::~TElementData() {
    ReleaseParts();
}

// Nulls each pointer after releasing it, so a later Assign or the destructor does not release the
// same part twice.
void TElementData::ReleaseParts() {
    if (ElmInfo != nullptr)
        ElmInfo->Release();
    if (AttributesInfo != nullptr)
        AttributesInfo->Release();
    if (GeoInfo != nullptr)
        GeoInfo->Release();
    ElmInfo = nullptr;
    AttributesInfo = nullptr;
    GeoInfo = nullptr;
}

// Releases the current parts first, so Assign(nullptr) leaves no parts at all. Each part of Source
// is copied into a new object. InstanceSize is not copied, so it stays the target class's own
// size.
void TElementData::Assign(const TElementData* Source) {
    ReleaseParts();
    if (Source == nullptr)
        return;
    ItemType = Source->ItemType;
    if (Source->ElmInfo != nullptr) {
        ElmInfo = new TElmInfo;
        ElmInfo->Assign(Source->ElmInfo);
    }
    if (Source->AttributesInfo != nullptr) {
        AttributesInfo = new TAttributesInfo;
        AttributesInfo->Assign(Source->AttributesInfo);
    }
    if (Source->GeoInfo != nullptr) {
        GeoInfo = new TGeoInfo;
        GeoInfo->Assign(Source->GeoInfo);
    }
}

std::size_t TElementData::MemorySize() const {
    std::size_t size = InstanceSize;
    if (ElmInfo != nullptr)
        size += ElmInfo->MemorySize();
    if (AttributesInfo != nullptr)
        size += AttributesInfo->MemorySize();
    if (GeoInfo != nullptr)
        size += GeoInfo->MemorySize();
    return size;
}

// Creates an empty info on first use but sets no state bit, unlike SetElmInfo.
TElmInfo* TElementData::GetElmInfo() {
    if (ElmInfo == nullptr)
        ElmInfo = new TElmInfo;
    return ElmInfo;
}

// Handing back the part already held skips the release, so it is not freed while still held. The
// state bit is set for any non-null Info, even the same one.
void TElementData::SetElmInfo(TElmInfo* Info) {
    if (Info != ElmInfo && ElmInfo != nullptr)
        ElmInfo->Release();
    ElmInfo = Info;
    if (Info != nullptr)
        AddState(esElmInfo);
}

void TElementData::SetAttributesInfo(TAttributesInfo* Info) {
    if (Info != AttributesInfo && AttributesInfo != nullptr)
        AttributesInfo->Release();
    AttributesInfo = Info;
    if (Info != nullptr)
        AddState(esAttributes);
}

// SetGeoId runs even when Info is null, so the geo id always takes AGeoId.
void TElementData::SetGeoInfo(TGeoInfo* Info, std::int32_t AGeoId) {
    if (Info != GeoInfo && GeoInfo != nullptr)
        GeoInfo->Release();
    GeoInfo = Info;
    if (Info != nullptr)
        AddState(esGeoInfo);
    SetGeoId(AGeoId);
}

// Reads through the virtual getters, so each class reports its own id, group and kid values.
TElmTopRec TElementData::GetTopRecord() const {
    TElmTopRec rec;
    rec.MapId = GetMapId();
    rec.ElmId = GetId();
    rec.GeoId = GetGeoId();
    rec.GroupId = GetGroupId();
    rec.ItemType = ItemType;
    rec.KidCount = KidCount();
    rec.FirstKidId = GetFirstKidId();
    return rec;
}

// IsContainer on the item type alone decides whether the element gets kid slots.
TElementData* CreateElementData(std::uint16_t ItemType, std::int32_t MapId, std::int32_t Id,
                                std::uint16_t MethodId) {
    if (IsContainer(ItemType))
        return new TParentElementData(ItemType, MapId, Id, MethodId);
    return new TSingleElementData(ItemType, MapId, Id, MethodId);
}

// ---------------------------------------------------------------------------
// TSingleElementData

TSingleElementData::TSingleElementData(std::uint16_t AItemType, std::int32_t AMapId,
                                       std::int32_t AId, std::uint16_t AMethodId)
    : TSingleElementData(AItemType, AMapId, AId, AMethodId, sizeof(TSingleElementData)) {}

// Takes the instance size so that TParentElementData can report its own size through the shared
// MemorySize.
TSingleElementData::TSingleElementData(std::uint16_t AItemType, std::int32_t AMapId,
                                       std::int32_t AId, std::uint16_t AMethodId,
                                       std::size_t AInstanceSize)
    : TElementData(AItemType, AInstanceSize), Id(AId), MapId(AMapId), MethodId(AMethodId) {}

// esGroup is added only when the id actually differs; setting the current id leaves State as it
// was.
void TSingleElementData::SetGroupId(std::int32_t AId) {
    if (AId != GroupId)
        State |= esGroup;
    GroupId = AId;
}

// The base copies the parts first. These fields then come through Source's virtual getters, so a
// source of any element class works, and State is taken verbatim.
void TSingleElementData::Assign(const TElementData* Source) {
    TElementData::Assign(Source);
    if (Source == nullptr)
        return;
    Id = Source->GetId();
    GeoId = Source->GetGeoId();
    GroupId = Source->GetGroupId();
    MapId = Source->GetMapId();
    MethodId = Source->GetMethodId();
    State = Source->GetState();
}

// The constructor's arguments are overwritten again by Assign; they only make a valid object to
// assign into.
TElementData* TSingleElementData::Clone() const {
    auto* copy = new TSingleElementData(ItemType, MapId, Id, MethodId);
    copy->Assign(this);
    return copy;
}

// ---------------------------------------------------------------------------
// TParentElementData

TParentElementData::TParentElementData(std::uint16_t AItemType, std::int32_t AMapId,
                                       std::int32_t AId, std::uint16_t AMethodId)
    : TSingleElementData(AItemType, AMapId, AId, AMethodId, sizeof(TParentElementData)) {}

TParentElementData::~TParentElementData() {
    ReleaseKids();
}

// Empty slots are skipped. Clear then leaves zero slots.
void TParentElementData::ReleaseKids() {
    for (int i = 0; i < Kids.Count(); ++i)
        if (TElementData* kid = Kids.GetItem(i))
            kid->Release();
    Kids.Clear();
}

// A negative N counts as 0. Shrinking releases kids from the end: 3 slots and N = 1 release slots
// 2 and then 1. Growing adds null slots.
void TParentElementData::SetKidCount(int N) {
    if (N < 0)
        N = 0;
    while (Kids.Count() > N) {
        const int last = Kids.Count() - 1;
        if (TElementData* kid = Kids.GetItem(last))
            kid->Release();
        Kids.Delete(last);
    }
    while (Kids.Count() < N)
        Kids.Add(nullptr);
}

// An index outside the slots gives null rather than an error.
TElementData* TParentElementData::GetKid(int Index) const {
    if (Index < 0 || Index >= Kids.Count())
        return nullptr;
    return Kids.GetItem(Index);
}

// Grows the slots until Index fits: with 2 slots, SetKid(4, k) makes 5, and slots 2 and 3 stay
// null. A different old kid is released.
void TParentElementData::SetKid(int Index, TElementData* Kid) {
    if (Index >= Kids.Count())
        SetKidCount(Index + 1);
    TElementData* old = Kids.GetItem(Index); // a negative Index raises the list error
    if (old != nullptr && old != Kid)
        old->Release();
    Kids.PutItem(Index, Kid);
}

// The slot stays and becomes null, so KidCount is unchanged. An out-of-range Index does nothing.
void TParentElementData::DeleteKid(int Index) {
    if (Index >= 0 && Index < Kids.Count())
        SetKid(Index, nullptr);
}

// After the inherited copy, the old kids are released. Each non-null kid of Source is rebuilt as a
// new TKidElementData whose parent is this container, not the source's container. Empty source
// slots stay null.
void TParentElementData::Assign(const TElementData* Source) {
    TSingleElementData::Assign(Source);
    ReleaseKids();
    if (Source == nullptr)
        return;
    SetKidCount(Source->KidCount());
    SetFirstKidId(Source->GetFirstKidId());
    for (int i = 0; i < Source->KidCount(); ++i) {
        const TElementData* from = Source->GetKid(i);
        if (from == nullptr)
            continue;
        auto* kid = new TKidElementData(from->ItemType, from->GetId(), this);
        kid->Assign(from);
        Kids.PutItem(i, kid);
    }
}

TElementData* TParentElementData::Clone() const {
    auto* copy = new TParentElementData(ItemType, GetMapId(), GetId(), GetMethodId());
    copy->Assign(this);
    return copy;
}

// Inherited size, plus the list object, plus 4 bytes per slot, plus each present kid. For example,
// 3 slots with one kid give base + list + 12 + that kid's size.
std::size_t TParentElementData::MemorySize() const {
    std::size_t size = TSingleElementData::MemorySize() + sizeof(TElementDataList) +
                       4 * static_cast<std::size_t>(Kids.Count());
    for (int i = 0; i < Kids.Count(); ++i)
        if (const TElementData* kid = Kids.GetItem(i))
            size += kid->MemorySize();
    return size;
}

// ---------------------------------------------------------------------------
// TKidElementData

TKidElementData::TKidElementData(std::uint16_t AItemType, std::int32_t AId, TElementData* AParent)
    : TElementData(AItemType, sizeof(TKidElementData)), Parent(AParent), Id(AId) {}

// The copy keeps the same parent pointer but is not put into any of that parent's slots.
TElementData* TKidElementData::Clone() const {
    auto* copy = new TKidElementData(ItemType, Id, Parent);
    copy->Assign(this);
    return copy;
}

} // namespace db50
