// The model tree of a project: every top-level entry, folder and model is one
// model-information record, stored as one blob of the blob table "MAPINFO" in
// the project folder under the entry's id. All records are kept in memory
// while the table is open and handed out by reference. The table also keeps
// each model's ground-model file and keeps the project folder free of model
// folders that belong to no stored entry.
//
// A record is listed only once it is stored, and a record that cannot be
// stored raises, so AddMap never hands out an id without a record. On Open
// the model folders of every id stored in the file are kept, also of a
// record that does not read (the user is warned); only ".map" folders of no
// stored id are removed. A ground-model file is written whole to a sibling
// file that replaces the old one in one rename; a failed write raises.
#pragma once

#include "contracts/db51/GroundInfo.h"
#include "contracts/db51/Map_Intf.h"
#include "db51/BlobTable.h"
#include "db51/TableDatabase.h"

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

namespace db51 {

class TMapTable : public TMapTableInterface {
public:
    static constexpr char kGroundFileName[] = "GROUNDINFO.DAT";

    explicit TMapTable(TTableDatabase& database);
    ~TMapTable() override;
    TMapTable(const TMapTable&) = delete;
    TMapTable& operator=(const TMapTable&) = delete;

    // Loads every record; answers false, after telling the user, when the
    // table cannot be read. Then removes the model folders of ids not stored.
    bool Open() override;
    void Close() override;
    void Pack() override;
    // Deletes the table file and forgets the records.
    void Clear() override;
    // Stores a copy of a new record (MapId 0) under a new id and answers it; 0
    // for a record that has an id. A model gets its folder first.
    std::int32_t AddMap(TMapInfo* mapInfo) override;
    // Stores the record; a record not listed yet is listed as a copy, another
    // object with a listed id is copied into the listed record. Raises
    // plat::EInOutError when the record cannot be stored.
    void SaveMapInfo(TMapInfo* mapInfo) override;
    TMapInfo* GetMapInfo(std::int32_t mapId) override;
    std::int32_t DuplicateMapInfo(std::int32_t mapId) override;
    // Forgets and deletes the record, and deletes the model's ground-model file.
    void DeleteMap(std::int32_t mapId) override;
    bool HasMaps() override;
    bool MapExists(std::int32_t mapId) override;
    std::int16_t GetMethodId(std::int32_t mapId) override;
    // The entry's name followed by those of its parents, joined by " - ".
    void GetMapFullName(std::int32_t mapId, std::string& name) override;
    // Writes the ground-model file whole or not at all; raises when it fails.
    void SaveGroundInfo(std::int32_t mapId, TGroundInfo* groundInfo) override;
    // The model's ground-model state; a cleared record when the file is
    // missing or does not read.
    TGroundInfo* LoadGroundInfo(std::int32_t mapId) override;
    int GetMapCount() override;
    TMapInfo* GetMapAt(int index) override;
    TMapList* GetMapList() override;
    virtual void Release();

    bool IsOpen() const { return isOpen_; }
    const std::string& TableName() const { return tableName_; }

private:
    std::int32_t NewId();
    void LoadRecords(std::set<std::int32_t>& unreadable);
    void CheckExportInfo(TMapInfo& info);
    void WriteRecord(TMapInfo& info);
    void RemoveOrphanModelFolders(const std::set<std::int32_t>& unreadable);
    std::filesystem::path GroundFile(std::int32_t mapId);

    TTableDatabase& database_;
    std::filesystem::path projectPath_;
    TBinaryTable table_;
    std::string tableName_;
    bool isOpen_ = false;
    std::int32_t lastId_ = -1;
    TMapList maps_{true};
};

} // namespace db51
