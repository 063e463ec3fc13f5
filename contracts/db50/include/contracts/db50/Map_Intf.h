// The 5.0 model tree (MAP, PERIOD and each model's header file) as other
// deliverables see it.
#pragma once

#include "contracts/db50/GenInfo.h"
#include "contracts/db50/tb_abs.h"

#include <cstdint>
#include <string>

namespace qarn {
class TLongIntListCom;
}

namespace db50 {

// How much of a model's record its header file "MAPINFO.DAT" gave.
enum class THeaderFill : std::uint8_t {
    Whole,    // every field of the file's layout
    Short,    // the fields before the one the file ends in; the rest keep
              // the defaults of a new record
    Refused,  // none: the file's tag, data version or model id is not the
              // model's, so its record is the default one
    Unopened, // the file is missing or locked
};

// The model tree (MAP, PERIOD) and each model's header file.
class TMapTableInterface : public TZtTableAbstract {
public:
    virtual std::int32_t GetMethodId(std::int32_t mapId) = 0;
    virtual std::int32_t AddMap(TMapInfo* mapInfo) = 0;
    virtual void SaveMapInfo(std::int32_t mapId, TMapInfo* mapInfo) = 0;
    // Always a new record; found says whether the model's header could be read.
    virtual TMapInfo* GetMapInfo(std::int32_t mapId, bool& found) = 0;
    virtual bool HasMaps() = 0;
    virtual std::uint8_t GetMapType(std::int32_t mapId) = 0;
    virtual bool MapInfoFileExists(std::int32_t mapId) = 0;
    virtual bool IsMapLocked(std::int32_t mapId, std::string& reason) = 0;
    virtual void GetMapName(std::int32_t mapId, std::string& name) = 0;
    virtual std::int32_t GetParentId(std::int32_t mapId) = 0;
    virtual std::int32_t GetRootId(std::int32_t mapId) = 0;
    virtual void MarkMapChanged(std::int32_t mapId) = 0;
    virtual void SaveGroundInfo(std::int32_t mapId, TGroundInfo* groundInfo) = 0;
    virtual TGroundInfo* LoadGroundInfo(std::int32_t mapId) = 0;
    // New list of count kid ids counted down from the model's last kid id.
    virtual qarn::TLongIntListCom* ReserveKidIds(std::int32_t mapId, std::int32_t count) = 0;
    virtual void SavePeriodInfo(std::int32_t mapId, const TPeriodInfo& periods) = 0;
    virtual bool GetPeriodInfo(std::int32_t mapId, TPeriodInfo& periods) = 0;
    // New list of every entry below parentId, in pre-order (0: the whole tree).
    virtual qarn::TLongIntListCom* GetMapTreeIds(std::int32_t parentId) = 0;
    // New lists of parentId's folders, parentId's models, and the top entries.
    virtual TMapList* GetFolders(std::int32_t parentId) = 0;
    virtual TMapList* GetModels(std::int32_t parentId) = 0;
    virtual TMapList* GetTopMaps() = 0;
    virtual void GetMapFullName(std::int32_t mapId, std::string& name) = 0;
    // What the model's header file gave its record (GetMapInfo merges that
    // record with the MAP row); for Short, firstDefault names the first
    // field of the layout the file ends before, else it is emptied.
    virtual THeaderFill GetHeaderFill(std::int32_t mapId, std::string& firstDefault) = 0;
};

} // namespace db50
