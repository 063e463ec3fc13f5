/*
 * Builds model element records. TElementData owns optional info, attribute and geometry parts,
 * freed through Release and replaced through setters that add state bits. TSingleElementData adds
 * id and group. TParentElementData also owns indexed kid slots whose TKidElementData take their
 * group from the parent. The factory picks the parent kind for container types. Assign deep-copies
 * the parts, and Clone makes a new object of the same kind and then calls Assign. A ground-level
 * view of the geometry is built lazily and cached, and TElementGeoInfo indexes an element and its
 * kids by id.
 */
#include <contracts/db51/GenInfo.h>
#include <contracts/elements/ElemData.h>
#include <contracts/elements/GenInfo.h>
#include <defs/Defs51.h>

namespace morvane {

namespace {

// Ground level (metres) that marks every node as having none.
constexpr double kNoGroundLevelMetres = -20000.0;
// Characters of the parent's short name kept in front of each kid's suffix.
constexpr std::size_t kKidShortNamePrefix = 10;

// Nulls the pointer after releasing, so a second call does nothing.
template <class T> void ReleaseIfAny(T*& part) {
    if (part)
        part->Release();
    part = nullptr;
}

// Deep copy through Assign; null stays null.
template <class T> T* CopyOf(const T* part) {
    if (!part)
        return nullptr;
    T* copy = new T;
    copy->Assign(part);
    return copy;
}

} // namespace

// ---------------------------------------------------------------------------
// TElementData

TElementData* TElementData::CreateElementData(std::uint16_t itemType, std::int32_t id) {
    // Container types get parent data with kid slots; every other type gets single data.
    if (IsContainer(itemType))
        return new TParentElementData(itemType, id);
    return new TSingleElementData(itemType, id);
}

TKidElementData* TElementData::CreateKidElementData(std::uint16_t itemType,
                                                    TParentElementData* parent,
                                                    std::int32_t kidId) {
    return new TKidElementData(itemType, parent, kidId);
}

TElementData::TElementData(std::uint16_t type, std::size_t instanceSize, bool hasKidSlots)
    : ItemType(type), hasKidSlots_(hasKidSlots), instanceSize_(instanceSize) {}

TElementData::~TElementData() {
    ReleaseParts();
    // ReleaseParts leaves the cached ground geometry alone; it is freed only here.
    ReleaseIfAny(groundGeoInfo_);
}

void TElementData::ReleaseParts() {
    ReleaseIfAny(elmInfo_);
    ReleaseIfAny(attributesInfo_);
    ReleaseIfAny(geoInfo_);
}

// Returns geoInfo_ itself when there is no geometry, the type has no ground-model geometry, or the
// geometry defines its own ground level. Otherwise it returns a copy built once, with every ground
// level set to kNoGroundLevelMetres. Later calls reuse that copy, and NormalizeGroundLevels
// rebuilds it.
TGeoInfo* TElementData::GetGroundGeoInfo() {
    if (!geoInfo_ || !ItemHasGroundModelGeoInfo(ItemType) ||
        geoInfo_->HeightDefinition == kHeightDefinitionOwnGroundLevel)
        return geoInfo_;
    if (!groundGeoInfo_) {
        groundGeoInfo_ = new TGeoInfo;
        groundGeoInfo_->Assign(geoInfo_);
        groundGeoInfo_->SetGroundLevels(kNoGroundLevelMetres);
    }
    return groundGeoInfo_;
}

// These base versions describe an element with no kids, id, group or state; the subclasses below
// override the ones they support.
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
// Deletes itself, so each element must be heap-allocated and released only once.
void TElementData::Release() {
    delete this;
}

// Null or self does nothing; otherwise each part is replaced by a fresh copy and the source keeps
// its own.
void TElementData::Assign(const TElementData* other) {
    if (!other || other == this)
        return;
    ReleaseParts();
    ItemType = other->ItemType;
    elmInfo_ = CopyOf(other->elmInfo_);
    attributesInfo_ = CopyOf(other->attributesInfo_);
    geoInfo_ = CopyOf(other->geoInfo_);
}

// The base kind has no Clone of its own and returns null.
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

// Only the parent kind overrides this, so calling it on any other element throws.
void TElementData::CreateKids(int, std::uint16_t, bool) {
    throw EPrivilege("TElementData.CreateKids - only TParentElementData can create kids");
}

void TElementData::DeleteKid(int) {}
TParentElementData* TElementData::GetParent() const {
    return nullptr;
}
void TElementData::SetId(std::int32_t) {}

// Types with a ground level get each node's M set to kNoGroundLevel, unless the geometry defines
// its own ground level, and their kids are normalized as well. Other types get every M set to 0. A
// rebuilt ground cache always counts as a change, and any change adds esGroundLevels.
bool TElementData::NormalizeGroundLevels() {
    if (!geoInfo_)
        return false;
    bool changed = false;
    if (groundGeoInfo_) {
        groundGeoInfo_->Assign(geoInfo_);
        groundGeoInfo_->SetGroundLevels(kNoGroundLevelMetres);
        changed = true;
    }
    if (HasGroundLevel(ItemType)) {
        if (geoInfo_->HeightDefinition != kHeightDefinitionOwnGroundLevel) {
            for (int i = 0; i < geoInfo_->Count(); ++i) {
                TGeoLPoint node = geoInfo_->GetLPoint(i);
                if (node.M != kNoGroundLevel) {
                    node.M = kNoGroundLevel;
                    geoInfo_->SetLPoint(i, node);
                    changed = true;
                }
            }
        }
        // Each kid adds its own state bit when it changes.
        for (int i = 0; i < KidCount(); ++i)
            if (TKidElementData* kid = GetKid(i))
                kid->NormalizeGroundLevels();
    } else if (geoInfo_->Count() > 0) {
        changed = geoInfo_->GetLPoint(0).M != 0;
        for (int i = 0; i < geoInfo_->Count(); ++i) {
            TGeoLPoint node = geoInfo_->GetLPoint(i);
            node.M = 0;
            geoInfo_->SetLPoint(i, node);
        }
    }
    if (changed)
        AddState(esGroundLevels);
    return changed;
}

// The caller owns the index; it records the ids present now, so later kid changes need another
// SetElement.
TElementGeoInfo* TElementData::CreateElementGeoInfo() {
    auto* index = new TElementGeoInfo;
    index->SetElement(this);
    return index;
}

// The instance size given at construction plus the size of each part present.
std::int64_t TElementData::MemorySize() const {
    std::int64_t size = static_cast<std::int64_t>(instanceSize_);
    if (elmInfo_)
        size += static_cast<std::int64_t>(elmInfo_->MemorySize());
    if (geoInfo_)
        size += geoInfo_->MemorySize();
    if (attributesInfo_)
        size += static_cast<std::int64_t>(attributesInfo_->MemorySize());
    return size;
}

// Creates the info on first use; unlike SetElmInfo, this does not add esElmInfo.
db51::TElmInfo* TElementData::GetElmInfo() {
    if (!elmInfo_)
        elmInfo_ = new db51::TElmInfo;
    return elmInfo_;
}

// Takes ownership. Passing the pointer already held changes nothing; passing null frees the
// current part without adding a state bit.
void TElementData::SetElmInfo(db51::TElmInfo* info) {
    if (info && info == elmInfo_)
        return;
    ReleaseIfAny(elmInfo_);
    elmInfo_ = info;
    if (info)
        AddState(esElmInfo);
}

void TElementData::SetAttributesInfo(db51::TAttributesInfo* info) {
    if (info && info == attributesInfo_)
        return;
    ReleaseIfAny(attributesInfo_);
    attributesInfo_ = info;
    if (info)
        AddState(esAttributes);
}

void TElementData::SetGeoInfo(TGeoInfo* info) {
    if (info && info == geoInfo_)
        return;
    ReleaseIfAny(geoInfo_);
    geoInfo_ = info;
    if (info)
        AddState(esGeoInfo);
}

// The caller owns the list. It holds one entry for this element with parent 0, then one per
// present kid with this element's id as parent. Name and text are filled only when withInfo is set
// and the info already exists, so no info is created.
TElementQueryList* TElementData::CreateQueryList(bool withInfo) const {
    auto* list = new TElementQueryList;
    auto addItem = [&](const TElementData& element, std::int32_t parentId) {
        auto* info = new TElementQueryInfo;
        info->Id = element.GetId();
        info->GroupId = element.GetGroupId();
        info->ItemType = element.ItemType;
        info->ParentId = parentId;
        if (withInfo && element.elmInfo_) {
            info->ShortName = element.elmInfo_->ShortName();
            info->Text = element.elmInfo_->Text;
        }
        list->Add(info);
    };
    addItem(*this, 0);
    for (int i = 0; i < KidCount(); ++i)
        if (const TKidElementData* kid = GetKid(i))
            addItem(*kid, GetId());
    return list;
}

// ---------------------------------------------------------------------------
// TSingleElementData

TSingleElementData::TSingleElementData(std::uint16_t type, std::int32_t id)
    : TSingleElementData(type, id, sizeof(TSingleElementData), false) {}

// Lets the parent kind pass its own instance size and kid-slot flag.
TSingleElementData::TSingleElementData(std::uint16_t type, std::int32_t id,
                                       std::size_t instanceSize, bool hasKidSlots)
    : TElementData(type, instanceSize, hasKidSlots), id_(id) {}

void TSingleElementData::SetGroupId(std::int32_t id) {
    // esGroup is added only when the group actually changes.
    if (id != groupId_)
        AddState(esGroup);
    groupId_ = id;
}

// Id, group and state come through the source's virtual getters, so each source kind supplies its
// own values.
void TSingleElementData::Assign(const TElementData* other) {
    if (!other || other == this)
        return;
    TElementData::Assign(other);
    id_ = other->GetId();
    groupId_ = other->GetGroupId();
    state_ = other->GetState();
}

// Builds the same kind, then copies everything through Assign.
TElementData* TSingleElementData::Clone() const {
    auto* copy = new TSingleElementData(ItemType, id_);
    copy->Assign(this);
    return copy;
}

// ---------------------------------------------------------------------------
// TElementDataList, TParentElementData

TKidElementData* TElementDataList::GetItem(int index) const {
    // Slots may be null, so callers check the result.
    return static_cast<TKidElementData*>(Get(index));
}

TParentElementData::TParentElementData(std::uint16_t type, std::int32_t id)
    : TSingleElementData(type, id, sizeof(TParentElementData), true) {}

TParentElementData::~TParentElementData() {
    ReleaseKids();
}

void TParentElementData::ReleaseKids() {
    for (int i = 0; i < kids_.Count(); ++i)
        if (TKidElementData* kid = kids_.GetItem(i))
            kid->Release();
    kids_.Clear();
}

// Grows with empty slots; shrinking releases the kids in the cut slots; a negative count is
// ignored.
void TParentElementData::SetKidCount(int n) {
    if (n < 0)
        return;
    while (kids_.Count() < n)
        kids_.Add(nullptr);
    while (kids_.Count() > n) {
        const int last = kids_.Count() - 1;
        if (TKidElementData* kid = kids_.GetItem(last))
            kid->Release();
        kids_.Delete(last);
    }
}

TKidElementData* TParentElementData::GetKid(int index) const {
    if (index < 0 || index >= kids_.Count())
        return nullptr;
    return kids_.GetItem(index);
}

// Kids are deep-copied into the same slot indexes and empty slots stay empty. Each copy points
// back to this parent and takes its id from the source kid after Assign.
void TParentElementData::Assign(const TElementData* other) {
    if (!other || other == this)
        return;
    TSingleElementData::Assign(other);
    ReleaseKids();
    SetKidCount(other->KidCount());
    firstKidId_ = other->GetFirstKidId();
    for (int i = 0; i < other->KidCount(); ++i) {
        const TKidElementData* otherKid = other->GetKid(i);
        if (!otherKid)
            continue;
        TKidElementData* kid = CreateKidElementData(otherKid->ItemType, this, 0);
        kid->Assign(otherKid);
        kid->SetId(otherKid->GetId());
        kids_.Put(i, kid);
    }
}

TElementData* TParentElementData::Clone() const {
    auto* copy = new TParentElementData(ItemType, GetId());
    copy->Assign(this);
    return copy;
}

// Takes ownership of kid and grows the list to fit the index. Setting the kid already held changes
// nothing; otherwise the kid it replaces is released.
void TParentElementData::SetKid(int index, TKidElementData* kid) {
    if (index < 0)
        qarn::RaiseListIndexError(index);
    if (index >= kids_.Count())
        SetKidCount(index + 1);
    TKidElementData* held = kids_.GetItem(index);
    if (held == kid)
        return;
    if (held)
        held->Release();
    kids_.Put(index, kid);
}

// Resizes (adding esKidCount only when the count changes), fills empty slots with new kids and
// numbers them down from firstKidId_ when it is set: 100 gives 100, 99, 98. Kid names take up to
// ten characters of the parent's name plus "_" and a letter, so "PIPE" gives "PIPE_A", "PIPE_B".
// Geometry is either the parent's ground geometry or a default shape with the kid type's minimum
// node count.
void TParentElementData::CreateKids(int count, std::uint16_t kidType, bool copyGeometry) {
    if (count < 0)
        qarn::RaiseListIndexError(count);
    if (count != KidCount()) {
        AddState(esKidCount);
        SetKidCount(count);
    }
    for (int i = 0; i < KidCount(); ++i) {
        if (!kids_.GetItem(i)) {
            kids_.Put(i, CreateKidElementData(kidType, this, 0));
        }
        if (firstKidId_ != 0)
            kids_.GetItem(i)->SetId(firstKidId_ - i);
    }

    if (ItemKnowsElmInfo(kidType)) {
        // Creates the parent's info if it has none, so its name and text can be copied into the
        // kids.
        db51::TElmInfo& info = *GetElmInfo();
        const std::string prefix = info.ShortName().substr(0, kKidShortNamePrefix);
        for (int i = 0; i < KidCount(); ++i) {
            db51::TElmInfo& kidInfo = *kids_.GetItem(i)->GetElmInfo();
            kidInfo.SetShortName(prefix + "_" + static_cast<char>(65 + i));
            kidInfo.Text = info.Text;
        }
    }

    const std::uint8_t kidShape = GetElementShape(kidType);
    for (int i = 0; i < KidCount(); ++i) {
        TKidElementData& kid = *kids_.GetItem(i);
        if (!kid.HasGeoInfo())
            kid.SetGeoInfo(new TGeoInfo);
        if (copyGeometry)
            kid.GetGeoInfo()->Assign(GetGroundGeoInfo());
        else
            kid.GetGeoInfo()->MakeDefaultShape(kidShape, MinNodeCount(kidShape));
    }
}

// Frees the kid but keeps its slot as null, so the kid count is unchanged.
void TParentElementData::DeleteKid(int index) {
    if (index < 0 || index >= kids_.Count())
        return;
    if (TKidElementData* kid = kids_.GetItem(index))
        kid->Release();
    kids_.Put(index, nullptr);
}

// Adds the list object, four bytes for each slot and the size of each present kid.
std::int64_t TParentElementData::MemorySize() const {
    std::int64_t size = TSingleElementData::MemorySize() +
                        static_cast<std::int64_t>(sizeof(TElementDataList)) + 4 * kids_.Count();
    for (int i = 0; i < kids_.Count(); ++i)
        if (const TKidElementData* kid = kids_.GetItem(i))
            size += kid->MemorySize();
    return size;
}

// ---------------------------------------------------------------------------
// TKidElementData

TKidElementData::TKidElementData(std::uint16_t type, TParentElementData* parent, std::int32_t id)
    : TElementData(type, sizeof(TKidElementData)), parent_(parent), id_(id) {}

// A kid has no group of its own: it reports its parent's, or 0 without a parent.
std::int32_t TKidElementData::GetGroupId() const {
    return parent_ ? parent_->GetGroupId() : 0;
}

// The copy keeps the same parent pointer and id.
TElementData* TKidElementData::Clone() const {
    TKidElementData* copy = CreateKidElementData(ItemType, parent_, id_);
    copy->Assign(this);
    return copy;
}

// ---------------------------------------------------------------------------
// TElementGeoInfo

TElementGeoInfo::TElementGeoInfo() : ids_(new qarn::TLongIntListCom) {}

// The id list is owned here and released on destruction.
TElementGeoInfo::~TElementGeoInfo() {
    Clear();
    ids_->Release();
}

void TElementGeoInfo::Release() {
    delete this;
}

void TElementGeoInfo::Clear() {
    element_ = nullptr;
    ids_->Clear();
}

// Replaces any earlier contents with the element and each present kid, keyed by id.
void TElementGeoInfo::SetElement(TElementData* element) {
    Clear();
    element_ = element;
    if (!element)
        return;
    ids_->AddObject(element->GetId(), element);
    for (int i = 0; i < element->KidCount(); ++i)
        if (TKidElementData* kid = element->GetKid(i))
            ids_->AddObject(kid->GetId(), kid);
}

// Returns null when the id is not indexed.
TElementData* TElementGeoInfo::Find(std::int32_t id) {
    const int index = ids_->IndexOf(id);
    return index < 0 ? nullptr : static_cast<TElementData*>(ids_->GetObject(index));
}

} // namespace morvane
