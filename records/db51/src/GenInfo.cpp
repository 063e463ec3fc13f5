/*
 * Record types of db51 used for attributes, elements, groups, categories, control values, model
 * control data and locked maps. Each is freed with Release, which deletes the object. Clone
 * methods build a new object and fill it through Assign. Control values sit in a list sorted by Id
 * that may or may not own its records. The filter methods return new lists that own nothing, and
 * the model control data queries are built on them.
 */
#include "contracts/db51/GenInfo.h"

#include <algorithm>

namespace db51 {

// ---------------------------------------------------------------------------
// TEmissionAttrInfo, TAttributesInfo, TElmInfo

TEmissionAttrInfo::TEmissionAttrInfo() {
    // All values are set to kNoLevel first, then the kMiddleValueCount values after the first
    // kRowValueCount are set to 0. Reversing the two steps would overwrite the zeros.
    Values.fill(kNoLevel);
    std::fill_n(Values.begin() + kRowValueCount, kMiddleValueCount, std::int16_t{0});
}

// A null source leaves the values as they are.
void TEmissionAttrInfo::Assign(const TEmissionAttrInfo* source) {
    if (source)
        Values = source->Values;
}

TAttributesInfo::TAttributesInfo() = default;

TAttributesInfo::~TAttributesInfo() = default;

// Any old data is discarded and replaced by size zero bytes; shrink_to_fit then returns any spare
// capacity.
void TAttributesInfo::SetDataSize(std::uint16_t size) {
    data_.assign(size, 0);
    data_.shrink_to_fit();
}

// The emission part is created on first request and then kept by the record.
TEmissionAttrInfo* TAttributesInfo::GetEmissionAttrInfo() {
    if (!emission_)
        emission_ = std::make_unique<TEmissionAttrInfo>();
    return emission_.get();
}

void TAttributesInfo::Release() {
    delete this;
}

void TAttributesInfo::Assign(const TAttributesInfo* source) {
    // Returning on self-assignment is required because the reset below would otherwise destroy the
    // source's own emission part.
    if (source == this)
        return;
    emission_.reset();
    LinkedId1 = LinkedId2 = LinkedId3 = 0;
    // A null source resets the record: no emission part, zero linked ids and no data.
    if (!source) {
        SetDataSize(0);
        return;
    }
    LinkedId1 = source->LinkedId1;
    LinkedId2 = source->LinkedId2;
    LinkedId3 = source->LinkedId3;
    // The copy goes into a new object of the target's own, so the two records never share an
    // emission part.
    if (source->emission_) {
        emission_ = std::make_unique<TEmissionAttrInfo>();
        emission_->Assign(source->emission_.get());
    }
    data_ = source->data_;
}

// Estimated memory: the object itself, plus its data bytes, plus one emission instance when
// present.
std::size_t TAttributesInfo::MemorySize() const {
    return sizeof(*this) + data_.size() + (emission_ ? TEmissionAttrInfo::InstanceSize() : 0);
}

void TElmInfo::Release() {
    delete this;
}

void TElmInfo::Assign(const TElmInfo* source) {
    if (!source)
        return;
    // The name goes through SetShortName rather than a plain copy.
    SetShortName(source->shortName_);
    Text = source->Text;
}

std::size_t TElmInfo::MemorySize() const {
    return sizeof(*this) + Text.size() + 9;
}

// ---------------------------------------------------------------------------
// TGroupInfo, TGroupRec, TGroupRecList, TCategoryInfo

namespace {

// The target is cleared first, so calling this with the same list as both arguments would empty
// it; callers rule that out with their source == this checks.
void CopyLines(qarn::TZtStringList& target, const qarn::TZtStringList& source) {
    target.Clear();
    for (int line = 0; line < source.Count(); ++line)
        target.Add(source.Get(line));
}

} // namespace

TGroupInfo::TGroupInfo() : memoLines_(std::make_unique<qarn::TZtStringList>()) {}

TGroupInfo::~TGroupInfo() = default;

void TGroupInfo::Release() {
    delete this;
}

TGroupInfo* TGroupInfo::Clone() const {
    // The unique_ptr frees the copy if Assign throws; on success the caller owns it and frees it
    // with Release.
    auto copy = std::make_unique<TGroupInfo>();
    copy->Assign(this);
    return copy.release();
}

void TGroupInfo::Assign(const TGroupInfo* source) {
    if (!source || source == this)
        return;
    GroupId = source->GroupId;
    ParentId = source->ParentId;
    D1 = source->D1;
    D2 = source->D2;
    D3 = source->D3;
    D4 = source->D4;
    TotalD1 = source->TotalD1;
    TotalD2 = source->TotalD2;
    TotalD3 = source->TotalD3;
    TotalD4 = source->TotalD4;
    Name = source->Name;
    CopyLines(*memoLines_, *source->memoLines_);
}

void TGroupRec::Release() {
    delete this;
}

int TGroupRecList::AddGroup(const std::string& name, std::int32_t groupId, std::int32_t level) {
    // records_ owns the group record, while the string list only keeps a raw pointer to it; the
    // returned value is the index AddObject gives.
    records_.push_back(std::make_unique<TGroupRec>(groupId, level));
    return AddObject(name, records_.back().get());
}

TGroupRec* TGroupRecList::GetGroupRec(int index) const {
    // The cast holds only for objects stored through AddGroup.
    return static_cast<TGroupRec*>(GetObject(index));
}

void TCategoryInfo::Release() {
    delete this;
}

TCategoryInfo* TCategoryInfo::Clone() const {
    auto copy = std::make_unique<TCategoryInfo>();
    copy->Assign(this);
    return copy.release();
}

void TCategoryInfo::Assign(const TCategoryInfo* source) {
    if (!source)
        return;
    Id = source->Id;
    Name = source->Name;
}

// ---------------------------------------------------------------------------
// TControlInfo, TControlInfoList

TControlInfo::TControlInfo() : descriptionLines_(std::make_unique<qarn::TZtStringList>()) {
    Levels.fill(kNoLevel);
}

TControlInfo::~TControlInfo() = default;

void TControlInfo::Release() {
    delete this;
}

TControlInfo* TControlInfo::Clone() const {
    auto copy = std::make_unique<TControlInfo>();
    copy->Assign(this);
    // Assign does not copy Id, so Clone sets it separately to keep the same key.
    copy->SetId(Id);
    return copy.release();
}

void TControlInfo::Assign(const TControlInfo* source) {
    if (!source || source == this)
        return;
    CategoryId = source->CategoryId;
    ItemId = source->ItemId;
    GroupId = source->GroupId;
    Levels = source->Levels;
    SixthValue = source->SixthValue;
    CopyLines(*descriptionLines_, *source->descriptionLines_);
}

TControlInfoList::TControlInfoList(bool ownsItems) : ownsItems_(ownsItems) {
    // Records are kept sorted by their Id, which is the key used by Add, Delete and Clear.
    items_.SetSorted(true);
}

TControlInfoList::~TControlInfoList() {
    // Clear releases the records when the list owns them.
    Clear();
}

void TControlInfoList::Release() {
    delete this;
}

TControlInfo* TControlInfoList::GetItem(int index) {
    return static_cast<TControlInfo*>(items_.GetObject(index));
}

int TControlInfoList::Add(TControlInfo* info) {
    int index = 0;
    // When the list owns its records and one with the same Id is already stored, that record is
    // released unless it is the very object being added.
    if (ownsItems_ && items_.Find(info->Id, index)) {
        TControlInfo* present = GetItem(index);
        if (present != info)
            present->Release();
    }
    return items_.AddObject(info->Id, info);
}

void TControlInfoList::Delete(std::int32_t id) {
    const int index = items_.IndexOf(id);
    if (index < 0)
        return;
    TControlInfo* record = GetItem(index);
    // The entry is removed before the record is released, so the list never holds a freed pointer.
    items_.Delete(index);
    if (ownsItems_)
        record->Release();
}

void TControlInfoList::Clear() {
    // Each pass deletes the first entry by its key, so the loop ends once Delete has removed every
    // entry.
    while (items_.Count() > 0)
        Delete(items_.Get(0));
}

template <class Match> TControlInfoList* TControlInfoList::Filter(Match&& match) {
    // The result owns nothing: deleting it leaves the records in this list, and its pointers stay
    // valid only as long as the records stay here.
    auto result = std::make_unique<TControlInfoList>(false);
    for (int index = 0; index < Count(); ++index) {
        TControlInfo* record = GetItem(index);
        if (match(*record))
            result->Add(record);
    }
    return result.release();
}

TControlInfoList* TControlInfoList::FilterByCategory(std::int32_t categoryId) {
    return Filter([&](const TControlInfo& info) { return info.CategoryId == categoryId; });
}

TControlInfoList* TControlInfoList::FilterByGroup(std::int32_t groupId) {
    return Filter([&](const TControlInfo& info) { return info.GroupId == groupId; });
}

TControlInfoList* TControlInfoList::FilterByItem(std::int32_t itemId) {
    return Filter([&](const TControlInfo& info) { return info.ItemId == itemId; });
}

// ---------------------------------------------------------------------------
// TModelControlData, TLockedMapList

void TModelControlData::Release() {
    delete this;
}

TControlInfoList* TModelControlData::ControlValuesOfCategory(std::int32_t categoryId) {
    return controlValues_.FilterByCategory(categoryId);
}

TControlInfoList* TModelControlData::ControlValuesOfGroup(std::int32_t groupId) {
    return controlValues_.FilterByGroup(groupId);
}

TControlInfoList* TModelControlData::ControlValuesOfItem(std::int32_t itemId) {
    return controlValues_.FilterByItem(itemId);
}

TControlInfoList* TModelControlData::ControlValuesOfCategoryAndGroup(std::int32_t categoryId,
                                                                     std::int32_t groupId) {
    // The intermediate list owns nothing and is freed on return, while the returned list still
    // points at records of controlValues_.
    std::unique_ptr<TControlInfoList> ofCategory(controlValues_.FilterByCategory(categoryId));
    return ofCategory->FilterByGroup(groupId);
}

qarn::TLongIntListCom* TModelControlData::CategoryIdsOfGroup(std::int32_t groupId) {
    std::unique_ptr<TControlInfoList> ofGroup(controlValues_.FilterByGroup(groupId));
    // Each category id appears once, in the order it is first met in the Id-sorted group list.
    auto ids = std::make_unique<qarn::TLongIntListCom>();
    for (int index = 0; index < ofGroup->Count(); ++index) {
        const std::int32_t categoryId = ofGroup->GetItem(index)->CategoryId;
        if (ids->IndexOf(categoryId) < 0)
            ids->Add(categoryId);
    }
    return ids.release();
}

void TLockedMapList::Release() {
    delete this;
}

const TMapLockRec& TLockedMapList::GetItem(int index) const {
    // An out-of-range index is reported through RaiseListIndexError before the vector is read.
    if (index < 0 || index >= Count())
        qarn::RaiseListIndexError(index);
    return items_[static_cast<std::size_t>(index)];
}

} // namespace db51
