// The model tree of a project as its callers see it: one model-information
// record per top-level entry, folder and model, kept in memory by the table
// and handed out by reference (callers change a record and store it back
// with SaveMapInfo, and never free it).
#pragma once

#include "contracts/db51/ModelInfo.h"

#include <cstdint>
#include <string>

namespace db51 {

class TGroundInfo;

class TMapTableInterface {
public:
    // The operations in their fixed order.
    virtual bool Open() = 0;
    virtual void Close() = 0;
    virtual void Pack() = 0;
    virtual void Clear() = 0;
    // Stores a copy of a new record (MapId 0) and answers its id; 0 otherwise.
    virtual std::int32_t AddMap(TMapInfo* mapInfo) = 0;
    virtual void SaveMapInfo(TMapInfo* mapInfo) = 0;
    // The table's own record; null when the id is not listed.
    virtual TMapInfo* GetMapInfo(std::int32_t mapId) = 0;
    virtual std::int32_t DuplicateMapInfo(std::int32_t mapId) = 0;
    virtual void DeleteMap(std::int32_t mapId) = 0;
    virtual bool HasMaps() = 0;
    virtual bool MapExists(std::int32_t mapId) = 0;
    virtual std::int16_t GetMethodId(std::int32_t mapId) = 0;
    virtual void GetMapFullName(std::int32_t mapId, std::string& name) = 0;
    virtual void SaveGroundInfo(std::int32_t mapId, TGroundInfo* groundInfo) = 0;
    // A new record the caller releases.
    virtual TGroundInfo* LoadGroundInfo(std::int32_t mapId) = 0;
    virtual int GetMapCount() = 0;
    virtual TMapInfo* GetMapAt(int index) = 0;
    // A new non-owning list; the caller releases the list, not the records.
    virtual TMapList* GetMapList() = 0;

protected:
    virtual ~TMapTableInterface() = default;
};

} // namespace db51
