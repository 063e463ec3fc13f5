/*
 * Gives a calculation method's result reader access to one model's stored results, and answers
 * level queries for one chosen item. TDBResultsObject looks up the element, group, map and result
 * tables again on every call through the global database. When no database is open it returns an
 * empty list, null or false, and it stamps its own model id on the records it reads or writes.
 * TZTResultsObject owns one TDBResultsObject and the reader the model's method creates around it.
 * When there is no reader, the item lies outside the chosen group or the reader fails, it fills
 * the requested levels with a marker named for that case.
 */
#include "appc/ResultsObject.h"

#include "contracts/db51/GenInfo.h"
#include "contracts/db51/Grp_Intf.h"
#include "contracts/db51/Map_Intf.h"
#include "contracts/db51/ModelInfo.h"
#include "contracts/db51/Res_Intf.h"
#include "contracts/elements/ElemData.h"
#include "contracts/program/MethodIntf.h"
#include "defs/Defs.h"
#include "morvane/DB_WRAP.h"
#include "morvane/MethList.h"
#include "morvane/ZTaElement.h"
#include "qarn/L_IdList.h"

namespace appc {

namespace {

using morvane::Database51;

morvane::TElmTableWrapper* ElementTable() {
    return Database51 ? Database51->GetElmTable() : nullptr;
}

db51::TGrpTableInterface* GroupTable() {
    return Database51 ? Database51->GetGrpTable() : nullptr;
}

db51::TMapTableInterface* MapTable() {
    return Database51 ? Database51->GetMapTable() : nullptr;
}

db51::TResTableInterface* ResultTable() {
    morvane::TElmTableWrapper* table = ElementTable();
    return table ? table->GetResTable() : nullptr;
}

morvane::TElementData* LoadItem(std::int32_t modelId, std::int32_t itemId) {
    morvane::TElmTableWrapper* table = ElementTable();
    return table ? table->LoadItem(modelId, itemId) : nullptr;
}

// Without a method list an empty list is returned, so callers can Release the result either way.
qarn::TLongIntListCom* MethodItemTypes(std::uint16_t methodId) {
    return morvane::MethodList ? morvane::MethodList->GetMethodItemTypes(methodId)
                               : new qarn::TLongIntListCom();
}

} // namespace

// --- TDBResultsObject ------------------------------------------------------------

TDBResultsObject::TDBResultsObject(std::int32_t modelId, std::uint16_t methodId)
    : ModelId(modelId), MethodId(methodId), Element(morvane::GetZTaElement(modelId)) {}

// Releases the element and then deletes the object itself, so nothing may touch the object after
// this call.
void TDBResultsObject::Release() {
    if (Element)
        Element->Release();
    Element = nullptr;
    delete this;
}

// Switching to another model releases the old element before fetching the new one. Passing the
// current id keeps the current element.
void TDBResultsObject::SetModel(std::int32_t modelId) {
    if (modelId == ModelId)
        return;
    ModelId = modelId;
    if (Element)
        Element->Release();
    Element = morvane::GetZTaElement(modelId);
}

morvane::TPeriodAbstract* TDBResultsObject::GetPeriod() {
    return Element ? Element->GetPeriod() : nullptr;
}

// Returns 0 when the item cannot be loaded or has no parent.
std::int32_t TDBResultsObject::GetItemParent(std::int32_t itemId) {
    morvane::TElementData* item = LoadItem(ModelId, itemId);
    morvane::TParentElementData* parent = item ? item->GetParent() : nullptr;
    return parent ? parent->GetId() : 0;
}

morvane::TElementData* TDBResultsObject::GetItem(std::int32_t itemId) {
    return LoadItem(ModelId, itemId);
}

qarn::TLongIntListCom* TDBResultsObject::GetElementTypes() {
    return MethodItemTypes(MethodId);
}

void TDBResultsObject::ClearGroupResults() {
    if (morvane::TElmTableWrapper* table = ElementTable())
        table->ClearGroupResults(ModelId);
}

void TDBResultsObject::ClearResults() {
    if (morvane::TElmTableWrapper* table = ElementTable())
        table->ClearResults(ModelId);
}

qarn::TLongIntListCom* TDBResultsObject::GetSubGroupIds(std::int32_t groupId) {
    db51::TGrpTableInterface* groups = GroupTable();
    return groups ? groups->GetSubGroupIds(ModelId, groupId, false) : new qarn::TLongIntListCom();
}

db51::TGroupInfo* TDBResultsObject::GetGroup(std::int32_t groupId) {
    db51::TGrpTableInterface* groups = GroupTable();
    return groups ? groups->GetGroup(ModelId, groupId) : nullptr;
}

db51::TMapInfo* TDBResultsObject::GetMapInfo() {
    db51::TMapTableInterface* maps = MapTable();
    return maps ? maps->GetMapInfo(ModelId) : nullptr;
}

// Collects the ids of the elements of each of the method's item types in the given group.
// Read-only types and types whose category is not 0 are skipped. The caller owns the returned
// list, which is empty when there is no element table.
qarn::TLongIntListCom* TDBResultsObject::GetSourceItemIds(std::int32_t groupId) {
    auto* ids = new qarn::TLongIntListCom();
    morvane::TElmTableWrapper* table = ElementTable();
    if (!table)
        return ids;
    qarn::TLongIntListCom* types = MethodItemTypes(MethodId);
    for (int t = 0; t < types->GetCount(); ++t) {
        const auto type = static_cast<std::uint16_t>(types->Get(t));
        if (IsReadOnlyElement(type) || GetElementCat(type) != 0)
            continue;
        morvane::TElementDataList* items = table->GetItemsOfTypeInGroup(ModelId, groupId, type);
        for (int i = 0; i < items->Count(); ++i)
            ids->Add(static_cast<morvane::TElementData*>(items->Get(i))->GetId());
        items->Release();
    }
    types->Release();
    return ids;
}

// MapId is set before the lookup so the read always targets this model. The caller's record keeps
// that id even when the read fails, which it does when there is no result table.
bool TDBResultsObject::ReadSourceResult(db51::TSourceResultRec& rec) {
    db51::TResTableInterface* results = ResultTable();
    rec.MapId = ModelId;
    return results && results->ReadSourceResult(rec);
}

// Writes a copy, so the caller's record stays unchanged while the copy carries this model's id.
void TDBResultsObject::WriteSourceResult(const db51::TSourceResultRec& rec) {
    if (db51::TResTableInterface* results = ResultTable()) {
        db51::TSourceResultRec own = rec;
        own.MapId = ModelId;
        results->WriteSourceResult(own);
    }
}

bool TDBResultsObject::ReadGroupResult(db51::TGroupResultRec& rec) {
    db51::TResTableInterface* results = ResultTable();
    rec.MapId = ModelId;
    return results && results->ReadGroupResult(rec);
}

void TDBResultsObject::WriteGroupResult(const db51::TGroupResultRec& rec) {
    if (db51::TResTableInterface* results = ResultTable()) {
        db51::TGroupResultRec own = rec;
        own.MapId = ModelId;
        results->WriteGroupResult(own);
    }
}

// Unlike the other reads, this one uses the map id it is given rather than ModelId.
plat::TStream* TDBResultsObject::GetGridResults(std::int32_t mapId, std::int32_t receiverId,
                                                std::int32_t groupId) {
    db51::TResTableInterface* results = ResultTable();
    return results ? results->GetGridResults(mapId, receiverId, groupId) : nullptr;
}

bool TDBResultsObject::ReadGridResult(db51::TGridResultRec& rec) {
    db51::TResTableInterface* results = ResultTable();
    rec.MapId = ModelId;
    return results && results->ReadGridResult(rec);
}

bool TDBResultsObject::WriteGridResult(const db51::TGridResultRec& rec) {
    db51::TResTableInterface* results = ResultTable();
    if (!results)
        return false;
    db51::TGridResultRec own = rec;
    own.MapId = ModelId;
    return results->WriteGridResult(own);
}

// The model id goes to the table as an argument instead of being stamped on rec.
bool TDBResultsObject::ReadTransmission(std::int32_t receiverId, std::int32_t sourceId,
                                        db51::TTransmissionRec& rec) {
    db51::TResTableInterface* results = ResultTable();
    return results && results->ReadTransmission(ModelId, receiverId, sourceId, rec);
}

// Transmissions are written through the element table, not the result table.
void TDBResultsObject::WriteTransmission(const db51::TTransmissionRec& rec) {
    if (morvane::TElmTableWrapper* table = ElementTable()) {
        db51::TTransmissionRec own = rec;
        own.MapId = ModelId;
        table->WriteTransmission(own);
    }
}

// --- TZTResultsObject ------------------------------------------------------------

TZTResultsObject::TZTResultsObject(std::int32_t modelId) {
    // SetModel does all the setup, so a newly built object and one switched later end in the same
    // state.
    SetModel(modelId);
}

TZTResultsObject::~TZTResultsObject() {
    ReleaseReader();
}

// The reader is released before results_, the object it was created around. Both pointers are
// cleared, so further calls and the destructor do nothing more.
void TZTResultsObject::ReleaseReader() {
    if (reader_)
        reader_->Release();
    reader_ = nullptr;
    if (results_)
        results_->Release();
    results_ = nullptr;
}

// Any earlier reader and results object are released first. A model id of 0 or less, a missing map
// table or a method id of 0 leaves both null, and every level query then reports no item. The
// model id is stored even in that case, so calling again with the same id does nothing.
void TZTResultsObject::SetModel(std::int32_t modelId) {
    if (modelId == modelId_)
        return;
    ReleaseReader();
    db51::TMapTableInterface* maps = MapTable();
    const std::int32_t methodId = maps && modelId > 0 ? maps->GetMethodId(modelId) : 0;
    if (methodId > 0) {
        results_ = new TDBResultsObject(modelId, static_cast<std::uint16_t>(methodId));
        // A method that is not loaded reads nothing: no reader then.
        if (morvane::TCalculationMethod* method =
                morvane::MethodList ? morvane::MethodList->FindMethod(methodId) : nullptr)
            reader_ = method->CreateResultReader(results_);
    }
    modelId_ = modelId;
}

// A group id of -1 means the item's own group, or 0 when the item cannot be loaded. Only the item
// is passed to the reader; the group is kept here for IsInGroup.
void TZTResultsObject::SetItem(std::int32_t itemId, std::int32_t groupId) {
    itemId_ = itemId;
    if (groupId == -1) {
        morvane::TElementData* item = LoadItem(modelId_, itemId);
        groupId = item ? item->GetGroupId() : 0;
    }
    groupId_ = groupId;
    if (reader_)
        reader_->SetItem(itemId);
}

// Checks groupId against the chosen group groupId_ through IsSubGroupOf. Returns false when there
// is no group table.
bool TZTResultsObject::IsInGroup(std::int32_t groupId) {
    db51::TGrpTableInterface* groups = GroupTable();
    return groups && groups->IsSubGroupOf(modelId_, groupId, groupId_);
}

bool TZTResultsObject::IsItemInGroup(std::int32_t itemId) {
    morvane::TElementData* item = LoadItem(modelId_, itemId);
    return item && IsInGroup(item->GetGroupId());
}

// The checks run in order: no reader, source outside the group, failed read. In the second case
// only the levels get the marker, and correction keeps whatever the caller passed in.
void TZTResultsObject::GetSourceLevels(std::int32_t sourceId, std::int32_t& correction,
                                       qarn::TLevelSet& levels, bool flag) {
    if (!reader_) {
        qarn::FillLevelSet(levels, qarn::kLevelNoItem);
        correction = qarn::kLevelNoItem;
    } else if (!IsItemInGroup(sourceId)) {
        qarn::FillLevelSet(levels, qarn::kLevelUnknownItem);
    } else if (!reader_->GetSourceLevels(sourceId, levels, flag, correction)) {
        qarn::FillLevelSet(levels, qarn::kLevelNoResult);
        correction = qarn::kLevelNoResult;
    }
}

// A negative group id is treated the same as a missing reader.
void TZTResultsObject::GetGroupLevels(std::int32_t groupId, bool flag, qarn::TLevelSet& levels) {
    if (groupId < 0 || !reader_)
        qarn::FillLevelSet(levels, qarn::kLevelNoItem);
    else if (!IsInGroup(groupId))
        qarn::FillLevelSet(levels, qarn::kLevelUnknownItem);
    else if (!reader_->GetGroupLevels(groupId, levels, flag))
        qarn::FillLevelSet(levels, qarn::kLevelNoResult);
}

// The band versions follow the same order of checks as the level versions but have no correction
// value.
void TZTResultsObject::GetSourceBandLevels(std::int32_t sourceId, bool flag,
                                           qarn::TBandLevelSet& bands) {
    if (!reader_)
        qarn::FillBandLevelSet(bands, qarn::kLevelNoItem);
    else if (!IsItemInGroup(sourceId))
        qarn::FillBandLevelSet(bands, qarn::kLevelUnknownItem);
    else if (!reader_->GetSourceBandLevels(sourceId, bands, flag))
        qarn::FillBandLevelSet(bands, qarn::kLevelNoResult);
}

void TZTResultsObject::GetGroupBandLevels(std::int32_t groupId, bool flag,
                                          qarn::TBandLevelSet& bands) {
    if (groupId < 0 || !reader_)
        qarn::FillBandLevelSet(bands, qarn::kLevelNoItem);
    else if (!IsInGroup(groupId))
        qarn::FillBandLevelSet(bands, qarn::kLevelUnknownItem);
    else if (!reader_->GetGroupBandLevels(groupId, bands, flag))
        qarn::FillBandLevelSet(bands, qarn::kLevelNoResult);
}

} // namespace appc
