/*
 * Holds the data of one element and its parts: element info, attributes and geometry, each created
 * on the heap, owned by the element and freed through its own Release. The TElementData base
 * supplies part handling and neutral answers for identity and kids. TSingleElementData adds id,
 * group and state. TParentElementData, chosen by CreateElementData for container item types, also
 * owns a list of TKidElementData, and each kid takes its group from its parent. TElementGeoInfo
 * maps the ids of an element and its kids back to those objects, and CreateQueryList flattens them
 * into query entries.
 */
#include <db51/GenInfo.h>
#include <defs/Defs51.h>
#include <morvane/ElemData.h>
#include <morvane/GenInfo.h>

namespace morvane {

namespace {

// Ground level (metres) that marks every node as having none.
constexpr double kNoGroundLevelMetres = -20000.0;
// Number of leading characters of the parent's short name that CreateKids keeps when naming kids.
constexpr std::size_t kKidShortNamePrefix = 10;

// Nulls the pointer after Release, so a later ReleaseParts, setter or destructor never releases
// the same part twice.
template <class T> void ReleaseIfAny(T*& Part) {
    if (Part)
        Part->Release();
    Part = nullptr;
}

// Makes a deep copy through the part's own Assign; a null part gives null, so Assign mirrors which
// parts the source has.
template <class T> T* CopyOf(const T* Part) {
    if (!Part)
        return nullptr;
    T* Copy = new T;
    Copy->Assign(Part);
    return Copy;
}

} // namespace

// ---------------------------------------------------------------------------
// TElementData

TElementData* TElementData::CreateElementData(std::uint16_t ItemType, std::int32_t Id) {
    // Container item types get a parent that can hold kids; every other type gets a single element
    // with id, group and state but no kids.
    if (IsContainer(ItemType))
        return new TParentElementData(ItemType, Id);
    return new TSingleElementData(ItemType, Id);
}

TKidElementData* TElementData::CreateKidElementData(std::uint16_t ItemType,
                                                    TParentElementData* Parent,
                                                    std::int32_t KidId) {
    return new TKidElementData(ItemType, Parent, KidId);
}

// InstanceSize is the size of the concrete class, passed down by each constructor so that
// MemorySize reports the most derived object.
TElementData::TElementData(std::uint16_t Type, std::size_t InstanceSize)
    : ItemType(Type), FInstanceSize(InstanceSize) {}

// Frees the parts first, then the cached ground copy, which ReleaseParts leaves alone.
TElementData::~TElementData() {
    ReleaseParts();
    ReleaseIfAny(FGroundGeoInfo);
}

// Shared by the destructor and Assign; the cached ground copy is not among these parts.
void TElementData::ReleaseParts() {
    ReleaseIfAny(FElmInfo);
    ReleaseIfAny(FAttributesInfo);
    ReleaseIfAny(FGeoInfo);
}

// Returns the element's own geometry when there is none, when the item type has no ground-model
// geometry, or when heights use the element's own ground level. Otherwise the first call builds a
// copy with every ground level set to the no-ground marker. Later calls return that cache
// unchanged; NormalizeGroundLevels refreshes it.
TGeoInfo* TElementData::GetGroundGeoInfo() {
    if (!FGeoInfo || !ItemHasGroundModelGeoInfo(ItemType) ||
        FGeoInfo->HeightDefinition == kHeightDefinitionOwnGroundLevel)
        return FGeoInfo;
    if (!FGroundGeoInfo) {
        FGroundGeoInfo = new TGeoInfo;
        FGroundGeoInfo->Assign(FGeoInfo);
        FGroundGeoInfo->SetGroundLevels(kNoGroundLevelMetres);
    }
    return FGroundGeoInfo;
}

// The base answers as an element without kids or identity: counts, ids, group and state read as
// zero, kid lookups give null and the setters do nothing.
int TElementData::KidCount() const {
    return 0;
}
void TElementData::SetKidCount(int) {}
void TElementData::SetGroupId(std::int32_t) {}
TKidElementData* TElementData::GetKid(int) const {
    return nullptr;
}
std::int32_t TElementData::GetFirstKidId() const {
    return 0;
}
void TElementData::SetFirstKidId(std::int32_t) {}
std::int32_t TElementData::GetId() const {
    return 0;
}
std::int32_t TElementData::GetGroupId() const {
    return 0;
}
std::uint8_t TElementData::GetState() const {
    return 0;
}
void TElementData::SetState(std::uint8_t) {}
// Deletes through the virtual destructor, so the pointer must not be used afterwards.
void TElementData::Release() {
    delete this;
}

// Null and self-assignment are no-ops; without the self check, ReleaseParts would free the very
// parts about to be copied. Only the item type and the three parts are copied here; identity and
// state are left to subclasses.
void TElementData::Assign(const TElementData* Other) {
    if (!Other || Other == this)
        return;
    ReleaseParts();
    ItemType = Other->ItemType;
    FElmInfo = CopyOf(Other->FElmInfo);
    FAttributesInfo = CopyOf(Other->FAttributesInfo);
    FGeoInfo = CopyOf(Other->FGeoInfo);
}

TElementData* TElementData::Clone() const {
    return nullptr;
}
bool TElementData::HasKids() const {
    return false;
}
bool TElementData::KidExists(int) const {
    return false;
}
void TElementData::SetKid(int, TKidElementData*) {}

// Only a parent can hold kids, so any other element throws rather than ignore the request.
void TElementData::CreateKids(int, std::uint16_t, bool) {
    throw EPrivilege("TElementData.CreateKids - only TParentElementData can create kids");
}

void TElementData::DeleteKid(int) {}
TParentElementData* TElementData::GetParent() const {
    return nullptr;
}
void TElementData::SetId(std::int32_t) {}

// Returns false without geometry. A cached ground copy is rebuilt and always counts as a change.
// Ground-level types get every M set to the no-ground marker unless heights are their own, and
// their kids are normalized too, though kid results do not affect the return value. Other types
// get every M zeroed, but Changed reflects only the first node's old M. Any change adds
// esGroundLevels.
bool TElementData::NormalizeGroundLevels() {
    if (!FGeoInfo)
        return false;
    bool Changed = false;
    if (FGroundGeoInfo) {
        FGroundGeoInfo->Assign(FGeoInfo);
        FGroundGeoInfo->SetGroundLevels(kNoGroundLevelMetres);
        Changed = true;
    }
    if (HasGroundLevel(ItemType)) {
        if (FGeoInfo->HeightDefinition != kHeightDefinitionOwnGroundLevel) {
            for (int I = 0; I < FGeoInfo->Count(); ++I) {
                TGeoLPoint Node = FGeoInfo->GetLPoint(I);
                if (Node.M != kNoGroundLevel) {
                    Node.M = kNoGroundLevel;
                    FGeoInfo->SetLPoint(I, Node);
                    Changed = true;
                }
            }
        }
        for (int I = 0; I < KidCount(); ++I)
            if (TKidElementData* Kid = GetKid(I))
                Kid->NormalizeGroundLevels();
    } else if (FGeoInfo->Count() > 0) {
        Changed = FGeoInfo->GetLPoint(0).M != 0;
        for (int I = 0; I < FGeoInfo->Count(); ++I) {
            TGeoLPoint Node = FGeoInfo->GetLPoint(I);
            Node.M = 0;
            FGeoInfo->SetLPoint(I, Node);
        }
    }
    if (Changed)
        AddState(esGroundLevels);
    return Changed;
}

// Builds an id lookup over this element and its current kids; the caller owns it and frees it with
// Release.
TElementGeoInfo* TElementData::CreateElementGeoInfo() {
    auto* Index = new TElementGeoInfo;
    Index->SetElement(this);
    return Index;
}

std::int64_t TElementData::MemorySize() const {
    std::int64_t Size = static_cast<std::int64_t>(FInstanceSize);
    if (FElmInfo)
        Size += static_cast<std::int64_t>(FElmInfo->MemorySize());
    if (FGeoInfo)
        Size += FGeoInfo->MemorySize();
    if (FAttributesInfo)
        Size += static_cast<std::int64_t>(FAttributesInfo->MemorySize());
    return Size;
}

// Creates empty element info on first access; unlike SetElmInfo, this adds no state.
db51::TElmInfo* TElementData::GetElmInfo() {
    if (!FElmInfo)
        FElmInfo = new db51::TElmInfo;
    return FElmInfo;
}

// Takes ownership of Info. Passing the held pointer again returns early, because releasing it
// first would leave FElmInfo dangling. Null releases the held info and adds no state. The two
// setters below follow the same rules.
void TElementData::SetElmInfo(db51::TElmInfo* Info) {
    if (Info && Info == FElmInfo)
        return;
    ReleaseIfAny(FElmInfo);
    FElmInfo = Info;
    if (Info)
        AddState(esElmInfo);
}

void TElementData::SetAttributesInfo(db51::TAttributesInfo* Info) {
    if (Info && Info == FAttributesInfo)
        return;
    ReleaseIfAny(FAttributesInfo);
    FAttributesInfo = Info;
    if (Info)
        AddState(esAttributes);
}

void TElementData::SetGeoInfo(TGeoInfo* Info) {
    if (Info && Info == FGeoInfo)
        return;
    ReleaseIfAny(FGeoInfo);
    FGeoInfo = Info;
    if (Info)
        AddState(esGeoInfo);
}

// The first entry is the element itself with ParentId 0, then one entry per non-null kid with this
// element's id as ParentId. Short name and text are filled only with WithInfo and when that
// element has element info. The caller owns the list.
TElementQueryList* TElementData::CreateQueryList(bool WithInfo) const {
    auto* List = new TElementQueryList;
    auto AddItem = [&](const TElementData& Element, std::int32_t ParentId) {
        auto* Info = new TElementQueryInfo;
        Info->Id = Element.GetId();
        Info->GroupId = Element.GetGroupId();
        Info->ItemType = Element.ItemType;
        Info->ParentId = ParentId;
        if (WithInfo && Element.FElmInfo) {
            Info->ShortName = Element.FElmInfo->ShortName();
            Info->Text = Element.FElmInfo->Text;
        }
        List->Add(Info);
    };
    AddItem(*this, 0);
    for (int I = 0; I < KidCount(); ++I)
        if (const TKidElementData* Kid = GetKid(I))
            AddItem(*Kid, GetId());
    return List;
}

// ---------------------------------------------------------------------------
// TSingleElementData

TSingleElementData::TSingleElementData(std::uint16_t Type, std::int32_t Id)
    : TSingleElementData(Type, Id, sizeof(TSingleElementData)) {}

// Lets TParentElementData report its own larger instance size.
TSingleElementData::TSingleElementData(std::uint16_t Type, std::int32_t Id,
                                       std::size_t InstanceSize)
    : TElementData(Type, InstanceSize), FId(Id) {}

// esGroup is added only when the id actually changes.
void TSingleElementData::SetGroupId(std::int32_t Id) {
    if (Id != FGroupId)
        AddState(esGroup);
    FGroupId = Id;
}

// Identity is read through the virtual getters, so assigning from a kid takes the group of that
// kid's parent.
void TSingleElementData::Assign(const TElementData* Other) {
    if (!Other || Other == this)
        return;
    TElementData::Assign(Other);
    FId = Other->GetId();
    FGroupId = Other->GetGroupId();
    FState = Other->GetState();
}

TElementData* TSingleElementData::Clone() const {
    auto* Copy = new TSingleElementData(ItemType, FId);
    Copy->Assign(this);
    return Copy;
}

// ---------------------------------------------------------------------------
// TElementDataList, TParentElementData

TKidElementData* TElementDataList::GetItem(int Index) const {
    // The list holds only kid pointers or empty slots, which keeps this cast valid.
    return static_cast<TKidElementData*>(Get(Index));
}

TParentElementData::TParentElementData(std::uint16_t Type, std::int32_t Id)
    : TSingleElementData(Type, Id, sizeof(TParentElementData)) {}

TParentElementData::~TParentElementData() {
    ReleaseKids();
}

void TParentElementData::ReleaseKids() {
    for (int I = 0; I < FKids.Count(); ++I)
        if (TKidElementData* Kid = FKids.GetItem(I))
            Kid->Release();
    FKids.Clear();
}

// Negative counts are ignored. Growing appends empty slots; shrinking releases kids from the end,
// so going from 3 to 1 releases the kids at 2 and then 1.
void TParentElementData::SetKidCount(int N) {
    if (N < 0)
        return;
    while (FKids.Count() < N)
        FKids.Add(nullptr);
    while (FKids.Count() > N) {
        const int Last = FKids.Count() - 1;
        if (TKidElementData* Kid = FKids.GetItem(Last))
            Kid->Release();
        FKids.Delete(Last);
    }
}

// An out-of-range index reads as an empty slot instead of raising.
TKidElementData* TParentElementData::GetKid(int Index) const {
    if (Index < 0 || Index >= FKids.Count())
        return nullptr;
    return FKids.GetItem(Index);
}

// Rebuilds the kid list at Other's size. Each non-null kid of Other becomes a new kid of this
// parent with the same type, parts and id; null slots stay null. The id is set separately because
// the new kid is created with id 0.
void TParentElementData::Assign(const TElementData* Other) {
    if (!Other || Other == this)
        return;
    TSingleElementData::Assign(Other);
    ReleaseKids();
    SetKidCount(Other->KidCount());
    FFirstKidId = Other->GetFirstKidId();
    for (int I = 0; I < Other->KidCount(); ++I) {
        const TKidElementData* OtherKid = Other->GetKid(I);
        if (!OtherKid)
            continue;
        TKidElementData* Kid = CreateKidElementData(OtherKid->ItemType, this, 0);
        Kid->Assign(OtherKid);
        Kid->SetId(OtherKid->GetId());
        FKids.Put(I, Kid);
    }
}

TElementData* TParentElementData::Clone() const {
    auto* Copy = new TParentElementData(ItemType, GetId());
    Copy->Assign(this);
    return Copy;
}

// A negative index raises, and an index past the end grows the list. Storing the held kid again is
// a no-op; otherwise the old kid is released and the list takes ownership of Kid.
void TParentElementData::SetKid(int Index, TKidElementData* Kid) {
    if (Index < 0)
        qarn::RaiseListIndexError(Index);
    if (Index >= FKids.Count())
        SetKidCount(Index + 1);
    TKidElementData* Held = FKids.GetItem(Index);
    if (Held == Kid)
        return;
    if (Held)
        Held->Release();
    FKids.Put(Index, Kid);
}

// Negative counts raise, and a changed count adds esKidCount. Empty slots get new kids of KidType,
// while existing kids keep their type. With a nonzero first kid id, ids descend by index: 100
// gives 100, 99, 98.
void TParentElementData::CreateKids(int Count, std::uint16_t KidType, bool CopyGeometry) {
    if (Count < 0)
        qarn::RaiseListIndexError(Count);
    if (Count != KidCount()) {
        AddState(esKidCount);
        SetKidCount(Count);
    }
    for (int I = 0; I < KidCount(); ++I) {
        if (!FKids.GetItem(I)) {
            FKids.Put(I, CreateKidElementData(KidType, this, 0));
        }
        if (FFirstKidId != 0)
            FKids.GetItem(I)->SetId(FFirstKidId - I);
    }

    // Gives the parent element info if it has none. A kid name joins up to ten characters of the
    // parent's short name, an underscore and a letter counted from 'A', so a parent named ROAD
    // gives ROAD_A and ROAD_B. Each kid also takes the parent's text.
    if (ItemKnowsElmInfo(KidType)) {
        db51::TElmInfo& Info = *GetElmInfo();
        const std::string Prefix = Info.ShortName().substr(0, kKidShortNamePrefix);
        for (int I = 0; I < KidCount(); ++I) {
            db51::TElmInfo& KidInfo = *FKids.GetItem(I)->GetElmInfo();
            KidInfo.SetShortName(Prefix + "_" + static_cast<char>(65 + I));
            KidInfo.Text = Info.Text;
        }
    }

    // Gives each kid geometry if it lacks it. That geometry is then either a copy of the parent's
    // ground geometry, which may carry the no-ground marker, or a default shape with the least
    // node count the kid's shape allows.
    const std::uint8_t KidShape = GetElementShape(KidType);
    for (int I = 0; I < KidCount(); ++I) {
        TKidElementData& Kid = *FKids.GetItem(I);
        if (!Kid.HasGeoInfo())
            Kid.SetGeoInfo(new TGeoInfo);
        if (CopyGeometry)
            Kid.GetGeoInfo()->Assign(GetGroundGeoInfo());
        else
            Kid.GetGeoInfo()->MakeDefaultShape(KidShape, MinNodeCount(KidShape));
    }
}

// Keeps the slot as null, so KidCount and the indexes of later kids stay the same.
void TParentElementData::DeleteKid(int Index) {
    if (Index < 0 || Index >= FKids.Count())
        return;
    if (TKidElementData* Kid = FKids.GetItem(Index))
        Kid->Release();
    FKids.Put(Index, nullptr);
}

// Every slot, empty or not, counts four bytes on top of the list object.
std::int64_t TParentElementData::MemorySize() const {
    std::int64_t Size = TSingleElementData::MemorySize() +
                        static_cast<std::int64_t>(sizeof(TElementDataList)) + 4 * FKids.Count();
    for (int I = 0; I < FKids.Count(); ++I)
        if (const TKidElementData* Kid = FKids.GetItem(I))
            Size += Kid->MemorySize();
    return Size;
}

// ---------------------------------------------------------------------------
// TKidElementData

TKidElementData::TKidElementData(std::uint16_t Type, TParentElementData* Parent, std::int32_t Id)
    : TElementData(Type, sizeof(TKidElementData)), FParent(Parent), FId(Id) {}

// A kid has no group of its own; it reports its parent's group, or 0 without a parent.
std::int32_t TKidElementData::GetGroupId() const {
    return FParent ? FParent->GetGroupId() : 0;
}

// The copy gets the same parent pointer and id, since both are passed at creation.
TElementData* TKidElementData::Clone() const {
    TKidElementData* Copy = CreateKidElementData(ItemType, FParent, FId);
    Copy->Assign(this);
    return Copy;
}

// ---------------------------------------------------------------------------
// TElementGeoInfo

TElementGeoInfo::TElementGeoInfo() : FIds(new qarn::TLongIntListCom) {}

TElementGeoInfo::~TElementGeoInfo() {
    Clear();
    FIds->Release();
}

void TElementGeoInfo::Release() {
    delete this;
}

void TElementGeoInfo::Clear() {
    FElement = nullptr;
    FIds->Clear();
}

// Maps the element's id and each non-null kid's id to that object; a null element leaves the index
// empty.
void TElementGeoInfo::SetElement(TElementData* Element) {
    Clear();
    FElement = Element;
    if (!Element)
        return;
    FIds->AddObject(Element->GetId(), Element);
    for (int I = 0; I < Element->KidCount(); ++I)
        if (TKidElementData* Kid = Element->GetKid(I))
            FIds->AddObject(Kid->GetId(), Kid);
}

TElementData* TElementGeoInfo::Find(std::int32_t Id) {
    const int Index = FIds->IndexOf(Id);
    return Index < 0 ? nullptr : static_cast<TElementData*>(FIds->GetObject(Index));
}

} // namespace morvane
