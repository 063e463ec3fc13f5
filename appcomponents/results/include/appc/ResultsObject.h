// The results objects: TDBResultsObject gives a calculation method's result
// reader access to one model's items, groups and result tables; and
// TZTResultsObject, the application's side of result display, answers level
// queries for sources and groups relative to the current receiver through
// the reader the model's method makes, filling what it cannot answer with
// the level markers. The reader is part of the plug-in protocol
// (TResultReader, made by TCalculationMethod::CreateResultReader on a
// TDBResultsObject); a model without a method, or whose method is not
// loaded, has no reader, and every level query then answers -20000.
#pragma once

#include "contracts/program/AppIntf.h"
#include "qarn/L_Level.h"

#include <cstdint>

namespace morvane {
class TResultReader;
}

namespace appc {

class TDBResultsObject final : public morvane::TDBResultsObjectAbstract {
public:
    // Takes one use of the model's application element.
    TDBResultsObject(std::int32_t modelId, std::uint16_t methodId);

    void SetModel(std::int32_t modelId) override;
    morvane::TPeriodAbstract* GetPeriod() override;
    // The id of the item's container; 0 without item or container.
    std::int32_t GetItemParent(std::int32_t itemId) override;
    morvane::TElementData* GetItem(std::int32_t itemId) override;
    qarn::TLongIntListCom* GetElementTypes() override;
    void ClearGroupResults() override;
    void ClearResults() override;
    qarn::TLongIntListCom* GetSubGroupIds(std::int32_t groupId) override;
    db51::TGroupInfo* GetGroup(std::int32_t groupId) override;
    db51::TMapInfo* GetMapInfo() override;
    // The ids of the model's items in the group, for each item type of the
    // method that is source-like and not read-only, type after type.
    qarn::TLongIntListCom* GetSourceItemIds(std::int32_t groupId) override;
    // The records are read and written for the current model.
    bool ReadSourceResult(db51::TSourceResultRec& rec) override;
    void WriteSourceResult(const db51::TSourceResultRec& rec) override;
    bool ReadGroupResult(db51::TGroupResultRec& rec) override;
    void WriteGroupResult(const db51::TGroupResultRec& rec) override;
    // The three arguments go to the result table as they are.
    plat::TStream* GetGridResults(std::int32_t mapId, std::int32_t receiverId,
                                  std::int32_t groupId) override;
    bool ReadGridResult(db51::TGridResultRec& rec) override;
    bool WriteGridResult(const db51::TGridResultRec& rec) override;
    bool ReadTransmission(std::int32_t receiverId, std::int32_t sourceId,
                          db51::TTransmissionRec& rec) override;
    void WriteTransmission(const db51::TTransmissionRec& rec) override;
    void Release() override;

    std::int32_t ModelId = 0;
    std::uint16_t MethodId = 0;
    // The model's application element; one use held.
    morvane::TZTaElementAbstract* Element = nullptr;

private:
    ~TDBResultsObject() override = default;
};

class TZTResultsObject {
public:
    explicit TZTResultsObject(std::int32_t modelId);
    ~TZTResultsObject();
    TZTResultsObject(const TZTResultsObject&) = delete;
    TZTResultsObject& operator=(const TZTResultsObject&) = delete;

    // For another model: gives up the reader and results object and, when
    // the model has a method, makes new ones for it.
    void SetModel(std::int32_t modelId);
    // The receiver of the later queries; groupId -1 takes the item's own group
    // (the main group for an item that does not exist).
    void SetItem(std::int32_t itemId, std::int32_t groupId);
    // The current receiver's group lies within groupId.
    bool IsInGroup(std::int32_t groupId);
    // The current receiver's group lies within the group of the item.
    bool IsItemInGroup(std::int32_t itemId);

    // The levels of a source at the current receiver: -30000 throughout for
    // a source the receiver's group is outside of, -25000 (and correction
    // -25000) when the reader has no result.
    void GetSourceLevels(std::int32_t sourceId, std::int32_t& correction, qarn::TLevelSet& levels,
                         bool flag);
    // The same for a group; a group id below 0 gives -20000.
    void GetGroupLevels(std::int32_t groupId, bool flag, qarn::TLevelSet& levels);
    void GetSourceBandLevels(std::int32_t sourceId, bool flag, qarn::TBandLevelSet& bands);
    void GetGroupBandLevels(std::int32_t groupId, bool flag, qarn::TBandLevelSet& bands);

    std::int32_t ModelId() const { return modelId_; }
    std::int32_t ItemId() const { return itemId_; }
    std::int32_t GroupId() const { return groupId_; }
    bool HasReader() const { return reader_ != nullptr; }

private:
    void ReleaseReader();

    std::int32_t modelId_ = 0;
    std::int32_t itemId_ = 0;
    std::int32_t groupId_ = 0;
    TDBResultsObject* results_ = nullptr;
    morvane::TResultReader* reader_ = nullptr;
};

} // namespace appc
