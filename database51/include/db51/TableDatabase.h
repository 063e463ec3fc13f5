// What the per-model tables ask of the project database that made them: the
// working project folder and the project-wide item id counter.
#pragma once

#include "contracts/db51/Map_Intf.h"
#include "contracts/db51/ModelInfo.h"
#include "contracts/db51/db_intf.h"
#include "plat/Exceptions.h"

#include <cstdint>
#include <filesystem>

namespace db51 {

// The project's counter of item ids. Item ids are unique in the whole project:
// a new item draws the next id, an item that arrives with an id raises the
// counter past it.
class TIdCounter {
public:
    virtual ~TIdCounter() = default;

    virtual std::int32_t GetNextId() = 0;
    // Afterwards the next id handed out is above id.
    virtual void UpdateLastId(std::int32_t id) = 0;
};

// Where an id counter stood, so that work which fails can give back the ids
// it drew.
struct TIdMark {
    std::int32_t LastGiven = 0;
    std::int32_t ReservedTop = 0;
};

class TTableDatabase : public TIdCounter {
public:
    // The folder the project's files are worked on in (a compressed project's
    // working folder); empty while not connected.
    virtual std::filesystem::path GetProjectPath() = 0;
    // The project object that made the table, for work that spans projects
    // (copying a model into another project). Tables made outside a project
    // object have none and refuse such work.
    virtual TDataTypesbaseInterface& OwnerProject() {
        throw plat::Exception("This table belongs to no project object");
    }
};

// The project object as its tables see it.
class TProjectTableDatabase : public TTableDatabase {
public:
    explicit TProjectTableDatabase(TDataTypesbaseInterface& database) : database_(database) {}

    std::filesystem::path GetProjectPath() override { return database_.GetProjectPath(); }
    std::int32_t GetNextId() override { return database_.GetNextId(); }
    void UpdateLastId(std::int32_t id) override { database_.UpdateLastId(id); }
    TDataTypesbaseInterface& OwnerProject() override { return database_; }

private:
    TDataTypesbaseInterface& database_;
};

// The kind of an entry of the model tree (mtTopLevel, mtFolder, mtModel); 0
// when it is not listed.
inline std::uint8_t MapTypeOf(TMapTableInterface& maps, std::int32_t mapId) {
    const TMapInfo* info = maps.GetMapInfo(mapId);
    return info ? info->MapType : 0;
}

} // namespace db51
