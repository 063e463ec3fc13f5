/*
 * Keeps a list of owned query items beside a parallel list of their ids, and a view-info record
 * that is copied field by field. Add, Delete and Clear change both lists at the same index, so
 * Ids() stays in step with GetItem.
 */
#include <contracts/db51/ModelInfo.h>
#include <contracts/elements/GenInfo.h>
#include <qarn/SafeClass.h>

namespace morvane {

TElementQueryInfo* TElementQueryInfo::CreateCopy(const TElementQueryInfo& other) {
    return new TElementQueryInfo(other);
}

// The id list is allocated here and freed through its Release in the destructor, not by delete.
TElementQueryList::TElementQueryList() : ids_(new qarn::TLongIntListCom) {}

TElementQueryList::~TElementQueryList() {
    // Clear runs first, so every owned item is deleted before the id list is released.
    Clear();
    ids_->Release();
}

void TElementQueryList::Release() {
    delete this;
}

void TElementQueryList::Add(TElementQueryInfo* info) {
    items_.push_back(info);
    ids_->Add(info->Id);
}

void TElementQueryList::Delete(int index) {
    if (index < 0 || index >= Count())
        qarn::RaiseListIndexError(index);
    delete items_[index];
    items_.erase(items_.begin() + index);
    ids_->Delete(index);
}

void TElementQueryList::Clear() {
    // Deleting from the back keeps the lower indices valid. A count of 3 deletes index 2, then 1,
    // then 0.
    for (int i = Count() - 1; i >= 0; --i)
        Delete(i);
}

TElementQueryInfo* TElementQueryList::GetItem(int index) const {
    if (index < 0 || index >= Count())
        qarn::RaiseListIndexError(index);
    return items_[index];
}

TMDIinfo::TMDIinfo() {
    RasterBackground.Value2 = 1;
    VectorBackground.Value3 = 1;
}

void TMDIinfo::Release() {
    delete this;
}

void TMDIinfo::Assign(const TMDIinfo& other) {
    Caption = other.Caption;
    Values = other.Values;
    MapInfo = other.MapInfo;
    MapValue = other.MapValue;
    Flag1 = other.Flag1;
    RasterBackground = other.RasterBackground;
    VectorBackground = other.VectorBackground;
    Value7 = other.Value7;
    Value8 = other.Value8;
    Flag2 = other.Flag2;
}

std::int16_t TMDIinfo::GetMethodId() const {
    // Without MapInfo the method id is 0.
    return MapInfo ? MapInfo->MethodId : 0;
}

} // namespace morvane
