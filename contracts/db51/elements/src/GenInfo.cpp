/*
 * TElementQueryList owns heap-allocated query entries and keeps FIds, their ids in the same order.
 * Add appends to both lists and Delete removes the same index from both, so each position in FIds
 * belongs to the entry at that position. TMDIinfo is copied field by field by Assign.
 */
#include <db51/ModelInfo.h>
#include <morvane/GenInfo.h>
#include <qarn/SafeClass.h>

namespace morvane {

// Returns a heap copy that the caller owns.
TElementQueryInfo* TElementQueryInfo::CreateCopy(const TElementQueryInfo& Other) {
    return new TElementQueryInfo(Other);
}

TElementQueryList::TElementQueryList() : FIds(new qarn::TLongIntListCom) {}

TElementQueryList::~TElementQueryList() {
    Clear();
    FIds->Release();
}

void TElementQueryList::Release() {
    delete this;
}

void TElementQueryList::Add(TElementQueryInfo* Info) {
    FItems.push_back(Info);
    FIds->Add(Info->Id);
}

// An out-of-range index raises. Deleting frees the entry, since the list owns whatever Add was
// given.
void TElementQueryList::Delete(int Index) {
    if (Index < 0 || Index >= Count())
        qarn::RaiseListIndexError(Index);
    delete FItems[Index];
    FItems.erase(FItems.begin() + Index);
    FIds->Delete(Index);
}

void TElementQueryList::Clear() {
    // Deletes from the back, so no entries shift while the list is cleared.
    for (int I = Count() - 1; I >= 0; --I)
        Delete(I);
}

TElementQueryInfo* TElementQueryList::GetItem(int Index) const {
    if (Index < 0 || Index >= Count())
        qarn::RaiseListIndexError(Index);
    return FItems[Index];
}

// Value2 of the raster background and Value3 of the vector background start at 1.
TMDIinfo::TMDIinfo() {
    RasterBackground.Value2 = 1;
    VectorBackground.Value3 = 1;
}

void TMDIinfo::Release() {
    delete this;
}

void TMDIinfo::Assign(const TMDIinfo& Other) {
    Caption = Other.Caption;
    Values = Other.Values;
    MapInfo = Other.MapInfo;
    MapValue = Other.MapValue;
    Flag1 = Other.Flag1;
    RasterBackground = Other.RasterBackground;
    VectorBackground = Other.VectorBackground;
    Value7 = Other.Value7;
    Value8 = Other.Value8;
    Flag2 = Other.Flag2;
}

// Returns 0 when there is no map info.
std::int16_t TMDIinfo::GetMethodId() const {
    return MapInfo ? MapInfo->MethodId : 0;
}

} // namespace morvane
