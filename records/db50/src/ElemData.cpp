/*
 * Holds an element's optional parts (short info, attributes, geometry), which it owns and frees
 * through Release, and copies them deeply on Assign and Clone. TElementData keeps the parts and
 * the instance size used by MemorySize. TSingleElementData adds ids, group and state bits.
 * TParentElementData adds an owned list of kid places. TKidElementData keeps a pointer to its
 * parent. Each Clone builds a new object of its own class with the same ids, then calls Assign on
 * it to copy the rest.
 */
#include "contracts/db50/ElemData.h"

#include "contracts/db50/GenInfo.h"
#include "contracts/db50/GeoInfo.h"

namespace db50 {

// ---------------------------------------------------------------------------
// TElementData

TElementData::TElementData(std::uint16_t itemType, std::size_t instanceSize)
    : ItemType(itemType), instanceSize_(instanceSize) {}

TElementData::~TElementData() {
    ReleaseParts();
}

// Releases each part that is present and then nulls all three pointers, so a later Assign, setter
// or destructor cannot release the same part twice.
void TElementData::ReleaseParts() {
    if (elmInfo_ != nullptr)
        elmInfo_->Release();
    if (attributesInfo_ != nullptr)
        attributesInfo_->Release();
    if (geoInfo_ != nullptr)
        geoInfo_->Release();
    elmInfo_ = nullptr;
    attributesInfo_ = nullptr;
    geoInfo_ = nullptr;
}

void TElementData::Assign(const TElementData* source) {
    // Dropping the current parts first means any part the source lacks ends up absent, and a null
    // source leaves an element with no parts but its old ItemType.
    ReleaseParts();
    if (source == nullptr)
        return;
    ItemType = source->ItemType;
    if (source->elmInfo_ != nullptr) {
        // Each part is a new object filled by its own Assign, so the source and the copy never
        // share a part.
        elmInfo_ = new TElmInfo;
        elmInfo_->Assign(source->elmInfo_);
    }
    if (source->attributesInfo_ != nullptr) {
        attributesInfo_ = new TAttributesInfo;
        attributesInfo_->Assign(source->attributesInfo_);
    }
    if (source->geoInfo_ != nullptr) {
        geoInfo_ = new TGeoInfo;
        geoInfo_->Assign(source->geoInfo_);
    }
}

std::size_t TElementData::MemorySize() const {
    // instanceSize_ is the sizeof passed by the constructors, so the result counts the
    // most-derived object plus whatever its present parts report.
    std::size_t size = instanceSize_;
    if (elmInfo_ != nullptr)
        size += elmInfo_->MemorySize();
    if (attributesInfo_ != nullptr)
        size += attributesInfo_->MemorySize();
    if (geoInfo_ != nullptr)
        size += geoInfo_->MemorySize();
    return size;
}

TElmInfo* TElementData::GetElmInfo() {
    // Creates an empty part on first request without setting any state bit, so asking for short
    // info leaves the state unchanged.
    if (elmInfo_ == nullptr)
        elmInfo_ = new TElmInfo;
    return elmInfo_;
}

void TElementData::SetElmInfo(TElmInfo* info) {
    // Takes ownership of info. The old part is released only when a different pointer replaces it,
    // so setting the same pointer again keeps it alive.
    if (info != elmInfo_ && elmInfo_ != nullptr)
        elmInfo_->Release();
    elmInfo_ = info;
    // A non-null part adds its state bit, and a null one clears the part but never removes a bit.
    if (info != nullptr)
        AddState(esElmInfo);
}

void TElementData::SetAttributesInfo(TAttributesInfo* info) {
    if (info != attributesInfo_ && attributesInfo_ != nullptr)
        attributesInfo_->Release();
    attributesInfo_ = info;
    if (info != nullptr)
        AddState(esAttributes);
}

void TElementData::SetGeoInfo(TGeoInfo* info, std::int32_t geoId) {
    if (info != geoInfo_ && geoInfo_ != nullptr)
        geoInfo_->Release();
    geoInfo_ = info;
    if (info != nullptr)
        AddState(esGeoInfo);
    // The geo id is stored even when info is null.
    SetGeoId(geoId);
}

TElmTopRec TElementData::GetTopRecord() const {
    // Fills the record through the getters, so kid count and first kid id come from whatever the
    // element's class reports.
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

// ---------------------------------------------------------------------------
// TSingleElementData

TSingleElementData::TSingleElementData(std::uint16_t itemType, std::int32_t mapId, std::int32_t id,
                                       std::uint16_t methodId)
    : TSingleElementData(itemType, mapId, id, methodId, sizeof(TSingleElementData)) {}

// The size argument lets TParentElementData pass its own sizeof while sharing this initialisation.
TSingleElementData::TSingleElementData(std::uint16_t itemType, std::int32_t mapId, std::int32_t id,
                                       std::uint16_t methodId, std::size_t instanceSize)
    : TElementData(itemType, instanceSize), id_(id), mapId_(mapId), methodId_(methodId) {}

void TSingleElementData::SetGroupId(std::int32_t id) {
    // The group bit is set only on a real change, so setting the current group (0 on a new
    // element) leaves the state as it was.
    if (id != groupId_)
        state_ |= esGroup;
    groupId_ = id;
}

void TSingleElementData::Assign(const TElementData* source) {
    // The base copies ItemType and the parts, and this level copies the ids. State is copied last,
    // so the bits match the source exactly rather than any bits the copy set itself.
    TElementData::Assign(source);
    if (source == nullptr)
        return;
    id_ = source->GetId();
    geoId_ = source->GetGeoId();
    groupId_ = source->GetGroupId();
    mapId_ = source->GetMapId();
    methodId_ = source->GetMethodId();
    state_ = source->GetState();
}

TElementData* TSingleElementData::Clone() const {
    // The caller owns the returned object and frees it with Release.
    auto* copy = new TSingleElementData(ItemType, mapId_, id_, methodId_);
    copy->Assign(this);
    return copy;
}

// ---------------------------------------------------------------------------
// TParentElementData

TParentElementData::TParentElementData(std::uint16_t itemType, std::int32_t mapId, std::int32_t id,
                                       std::uint16_t methodId)
    : TSingleElementData(itemType, mapId, id, methodId, sizeof(TParentElementData)) {}

TParentElementData::~TParentElementData() {
    ReleaseKids();
}

void TParentElementData::ReleaseKids() {
    // Kids are owned, so each non-null place is released before the list is emptied.
    for (int i = 0; i < kids_.Count(); ++i)
        if (TElementData* kid = kids_.GetItem(i))
            kid->Release();
    kids_.Clear();
}

void TParentElementData::SetKidCount(int n) {
    // A negative count is treated as 0, which releases every kid.
    if (n < 0)
        n = 0;
    // Shrinks from the end, releasing each kid it drops. For example, going from 5 to 3 releases
    // the kids at 4 and then 3.
    while (kids_.Count() > n) {
        const int last = kids_.Count() - 1;
        if (TElementData* kid = kids_.GetItem(last))
            kid->Release();
        kids_.Delete(last);
    }
    // Growth only appends empty (null) places.
    while (kids_.Count() < n)
        kids_.Add(nullptr);
}

TElementData* TParentElementData::GetKid(int index) const {
    // An out-of-range index answers null instead of raising an error, so callers can probe places
    // freely.
    if (index < 0 || index >= kids_.Count())
        return nullptr;
    return kids_.GetItem(index);
}

void TParentElementData::SetKid(int index, TElementData* kid) {
    // Writing past the end grows the list first. With 5 places and index 7, the count becomes 8
    // and places 5 and 6 stay empty.
    if (index >= kids_.Count())
        SetKidCount(index + 1);
    TElementData* old = kids_.GetItem(index); // a negative Index raises the list error
    // Ownership of kid passes to the list, and the old occupant is released unless it is the same
    // pointer.
    if (old != nullptr && old != kid)
        old->Release();
    kids_.PutItem(index, kid);
}

void TParentElementData::DeleteKid(int index) {
    // Empties the place but keeps it, so KidCount does not change. An out-of-range index is
    // ignored.
    if (index >= 0 && index < kids_.Count())
        SetKid(index, nullptr);
}

void TParentElementData::Assign(const TElementData* source) {
    TSingleElementData::Assign(source);
    // Releases the kids that TSingleElementData::Assign left in place, so the copy ends up with
    // only the source's kids.
    ReleaseKids();
    if (source == nullptr)
        return;
    SetKidCount(source->KidCount());
    SetFirstKidId(source->GetFirstKidId());
    for (int i = 0; i < source->KidCount(); ++i) {
        const TElementData* from = source->GetKid(i);
        if (from == nullptr)
            continue;
        // Every copied kid becomes a TKidElementData whose parent is this object, so the copy's
        // kids point at the copy and not at the source. Empty source places stay null.
        auto* kid = new TKidElementData(from->ItemType, from->GetId(), this);
        kid->Assign(from);
        kids_.PutItem(i, kid);
    }
}

TElementData* TParentElementData::Clone() const {
    auto* copy = new TParentElementData(ItemType, GetMapId(), GetId(), GetMethodId());
    copy->Assign(this);
    return copy;
}

std::size_t TParentElementData::MemorySize() const {
    // Adds the list object and 4 per place, empty places included, plus each present kid's own
    // size.
    std::size_t size = TSingleElementData::MemorySize() + sizeof(TElementDataList) +
                       4 * static_cast<std::size_t>(kids_.Count());
    for (int i = 0; i < kids_.Count(); ++i)
        if (const TElementData* kid = kids_.GetItem(i))
            size += kid->MemorySize();
    return size;
}

// ---------------------------------------------------------------------------
// TKidElementData

TKidElementData::TKidElementData(std::uint16_t itemType, std::int32_t id, TElementData* parent)
    : TElementData(itemType, sizeof(TKidElementData)), parent_(parent), id_(id) {}

TElementData* TKidElementData::Clone() const {
    // The clone keeps the same parent pointer, so a copied kid still points at the original
    // parent.
    auto* copy = new TKidElementData(ItemType, id_, parent_);
    copy->Assign(this);
    return copy;
}

} // namespace db50
