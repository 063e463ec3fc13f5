// The application objects a calculation-method plug-in sees of one model: its
// items (TZTaElementAbstract), its period set and level arithmetic
// (TPeriodAbstract) and its calculation results (TDBResultsObjectAbstract).
// Every operation is virtual and their order is a fixed contract with the
// plug-ins; the program implements them. Objects end through Release.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace plat {
class TStream;
}
namespace qarn {
class TLongIntListCom;
}
namespace db51 {
class TGroupInfo;
class TGroupList;
class TMapInfo;
struct TGridResultRec;
struct TGroupResultRec;
struct TSourceResultRec;
struct TTransmissionRec;
} // namespace db51

namespace morvane {

class TElementData;
class TElementDataList;

// Levels of periods 1 to 4 and, last, their combined level, in hundredths of
// a decibel; -20000 marks a missing level.
using TPeriodLevels = std::array<std::int16_t, 5>;
// Rows of nine octave-band levels laid out the same way.
using TPeriodBandLevels = std::array<std::array<std::int16_t, 9>, 5>;
// Rows of 27 third-octave-band levels laid out the same way.
using TPeriodThirdOctaveLevels = std::array<std::array<std::int16_t, 27>, 5>;

// The period set of a model and the arithmetic that combines per-period
// levels. Period numbers are 1 to 4; 0 stands for the whole day where stated.
class TPeriodAbstract {
public:
    virtual double DbToPercent(double x) = 0;
    virtual double PercentToDb(double x) = 0;
    virtual double DbToHours(int period, double x) = 0;
    virtual double HoursToDb(int period, double x) = 0;
    virtual void CombineLevels(TPeriodLevels& levels) = 0;
    virtual void CombineBandLevels(TPeriodBandLevels& bands) = 0;
    virtual void CombineThirdOctaveLevels(TPeriodThirdOctaveLevels& bands) = 0;
    virtual int HourCount(int period) = 0;
    virtual bool HourInPeriod(int hour, int period) = 0;
    virtual bool IsPeriodDefined(int period) = 0;
    virtual void Release() = 0;

protected:
    virtual ~TPeriodAbstract() = default;
};

// One model's items, groups, model record and period set.
class TZTaElementAbstract {
public:
    virtual TPeriodAbstract* GetPeriod() = 0;
    // Gives up one use of the shared object.
    virtual void Release() = 0;
    // Empty names for a group id below 1.
    virtual void GetGroupNames(std::int32_t groupId, std::string& name,
                               std::string& parentName) = 0;
    // New lists the caller releases.
    virtual qarn::TLongIntListCom* GetItemIdsOfType(std::uint16_t itemType) = 0;
    // The ids of the items of every method type whose element category is
    // category.
    virtual qarn::TLongIntListCom* GetItemIdsOfCategory(std::uint8_t category) = 0;
    // New lists of cached items: the caller releases the list, never the items.
    virtual TElementDataList* GetItemsOfType(std::uint16_t itemType) = 0;
    virtual TElementDataList* GetItemsInGroup(std::int32_t groupId) = 0;
    virtual TElementDataList* GetModelItems() = 0;
    virtual void ShowResultTable(TElementDataList* items) = 0;
    // Stores one item and answers its id.
    virtual std::int32_t SaveItem(TElementData* item) = 0;
    // The cached item; null when it does not exist.
    virtual TElementData* GetItem(std::int32_t itemId, std::int32_t flag) = 0;
    virtual void SaveItems(TElementDataList* items) = 0;
    // A new item of the method's type, with its default parts.
    virtual TElementData* CreateItem(std::uint16_t itemType) = 0;
    virtual void DeleteItemById(std::int32_t itemId) = 0;
    virtual void DeleteItem(TElementData* item) = 0;
    // A new list of the method's item types.
    virtual qarn::TLongIntListCom* GetElementTypes() = 0;
    // A new list of the model's groups.
    virtual db51::TGroupList* GetGroupList() = 0;
    virtual std::int32_t GetModelId() = 0;
    // The map table's own record of the model, by reference.
    virtual db51::TMapInfo* GetMapInfo() = 0;
    virtual void SaveMapInfo(db51::TMapInfo* mapInfo) = 0;

protected:
    virtual ~TZTaElementAbstract() = default;
};

// The calculation results of one model.
class TDBResultsObjectAbstract {
public:
    virtual void SetModel(std::int32_t modelId) = 0;
    virtual TPeriodAbstract* GetPeriod() = 0;
    virtual std::int32_t GetItemParent(std::int32_t itemId) = 0;
    virtual TElementData* GetItem(std::int32_t itemId) = 0;
    virtual qarn::TLongIntListCom* GetElementTypes() = 0;
    virtual void ClearGroupResults() = 0;
    virtual void ClearResults() = 0;
    virtual qarn::TLongIntListCom* GetSubGroupIds(std::int32_t groupId) = 0;
    virtual db51::TGroupInfo* GetGroup(std::int32_t groupId) = 0;
    virtual db51::TMapInfo* GetMapInfo() = 0;
    virtual qarn::TLongIntListCom* GetSourceItemIds(std::int32_t groupId) = 0;
    virtual bool ReadSourceResult(db51::TSourceResultRec& rec) = 0;
    virtual void WriteSourceResult(const db51::TSourceResultRec& rec) = 0;
    virtual bool ReadGroupResult(db51::TGroupResultRec& rec) = 0;
    virtual void WriteGroupResult(const db51::TGroupResultRec& rec) = 0;
    virtual plat::TStream* GetGridResults(std::int32_t a, std::int32_t b, std::int32_t c) = 0;
    virtual bool ReadGridResult(db51::TGridResultRec& rec) = 0;
    virtual bool WriteGridResult(const db51::TGridResultRec& rec) = 0;
    virtual bool ReadTransmission(std::int32_t receiverId, std::int32_t sourceId,
                                  db51::TTransmissionRec& rec) = 0;
    virtual void WriteTransmission(const db51::TTransmissionRec& rec) = 0;
    // Gives up the held application element and frees the object.
    virtual void Release() = 0;

protected:
    virtual ~TDBResultsObjectAbstract() = default;
};

} // namespace morvane
