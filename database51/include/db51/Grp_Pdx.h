// The group table: the groups of each model in the blob table "GROUPS" of the
// model folder, one blob per group under the group's id. The groups of every
// open model are kept in memory as a group tree; each change is written
// through at once.
#pragma once

#include "contracts/db51/Grp_Intf.h"
#include "contracts/db51/Map_Intf.h"
#include "db51/BlobTable.h"
#include "db51/TableDatabase.h"
#include "qarn/L_BinStreamer.h"
#include "qarn/ReleasePtr.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_set>

namespace db51 {

class TGrpTable : public TGrpTableInterface {
public:
    // Called for every group removed, before its blob goes (model id, group id).
    using TDeleteGroupEvent = std::function<void(std::int32_t mapId, std::int32_t groupId)>;

    TGrpTable(TTableDatabase& database, TMapTableInterface& mapTable);
    ~TGrpTable() override;
    TGrpTable(const TGrpTable&) = delete;
    TGrpTable& operator=(const TGrpTable&) = delete;

    // Packs the group file of every model; refused while a model is open.
    void Pack() override;
    // Loads the model's groups (a model only; other entries have none).
    bool OpenMap(std::int32_t mapId) override;
    void CloseMap(std::int32_t mapId) override;
    void CreateMap(std::int32_t mapId) override;
    void CopyMap(std::int32_t sourceMapId, std::int32_t targetMapId) override;
    // Deletes the model's group file; refused while the model is open.
    void DeleteMap(std::int32_t mapId) override;
    // A new group (GroupId 0) gets the next id of the model's file; a group
    // that comes with an id keeps it. Raises for an id already in the model
    // and for a parent that is not in it.
    void AddGroup(std::int32_t mapId, TGroupInfo* group) override;
    // Removes the group and its sub-tree, deepest groups first, telling
    // OnDeleteGroup about each. Nothing for a group that is not in the model.
    void DeleteGroup(std::int32_t mapId, std::int32_t groupId) override;
    TGroupInfo* GetGroup(std::int32_t mapId, std::int32_t groupId) override;
    void SaveGroup(std::int32_t mapId, TGroupInfo* group) override;
    void GetGroupName(std::int32_t mapId, std::int32_t groupId, std::string& name) override;
    TGroupList* GetGroupList(std::int32_t mapId) override;
    std::int32_t GetParentGroupId(std::int32_t mapId, std::int32_t groupId) override;
    TGroupList* GetSubGroups(std::int32_t mapId, std::int32_t parentId) override;
    qarn::TLongIntListCom* GetSubGroupIds(std::int32_t mapId, std::int32_t parentId,
                                          bool recursive) override;
    bool IsSubGroupOf(std::int32_t mapId, std::int32_t ancestorId, std::int32_t groupId) override;
    bool GroupExists(std::int32_t mapId, std::int32_t groupId) override;
    virtual void Release();

    // A new blob table on the model's group file; raises while the model is open.
    std::unique_ptr<TBinaryTable> CreateGroupTable(std::int32_t mapId);
    // Deletes the group file of every model.
    void DeleteAllGroupFiles();
    // Saves the model's groups, parents first, into target's model targetMapId
    // under their own ids.
    void ExportGroups(std::int32_t mapId, std::int32_t targetMapId, TGrpTableInterface& target);

    bool IsMapOpen(std::int32_t mapId) const { return models_.count(mapId) != 0; }

    TDeleteGroupEvent OnDeleteGroup;

private:
    struct TOpenModel {
        std::unique_ptr<TBinaryTable> Table;
        qarn::TReleasePtr<TGroupList> Groups;
    };

    TOpenModel& Model(std::int32_t mapId);
    TOpenModel* FindModel(std::int32_t mapId);
    void LoadGroups(TOpenModel& model);
    // The group read from blob, or null when the blob holds no whole group.
    TGroupInfo* DecodeGroup(TBlobData& blob);
    void WriteGroup(TBinaryTable& table, TGroupInfo& group);

    TTableDatabase& database_;
    TMapTableInterface& mapTable_;
    std::map<std::int32_t, TOpenModel> models_;
    qarn::TBinaryStreamer streamer_;
    // Groups being deleted, so that parent links that loop end the walk.
    std::unordered_set<std::int32_t> deleting_;
};

} // namespace db51
