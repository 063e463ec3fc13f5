// The group table as its callers see it: the groups of every open model, a
// tree under the model's main group (id 0), each group stored at once.
#pragma once

#include "contracts/db51/GenInfo.h"
#include "contracts/db51/GroupList.h"
#include "qarn/L_IdList.h"

#include <cstdint>
#include <string>

namespace db51 {

class TGrpTableInterface {
public:
    // The operations in their fixed order.
    virtual void Pack() = 0;
    virtual bool OpenMap(std::int32_t mapId) = 0;
    virtual void CloseMap(std::int32_t mapId) = 0;
    virtual void CreateMap(std::int32_t mapId) = 0;
    virtual void CopyMap(std::int32_t sourceMapId, std::int32_t targetMapId) = 0;
    virtual void DeleteMap(std::int32_t mapId) = 0;
    // Stores a copy of group; group's GroupId receives the id it got.
    virtual void AddGroup(std::int32_t mapId, TGroupInfo* group) = 0;
    // Removes the group with its whole sub-tree.
    virtual void DeleteGroup(std::int32_t mapId, std::int32_t groupId) = 0;
    // The table's own record, not a copy; null when unknown.
    virtual TGroupInfo* GetGroup(std::int32_t mapId, std::int32_t groupId) = 0;
    virtual void SaveGroup(std::int32_t mapId, TGroupInfo* group) = 0;
    virtual void GetGroupName(std::int32_t mapId, std::int32_t groupId, std::string& name) = 0;
    // New non-owning lists and id lists: the caller releases them, not the groups.
    virtual TGroupList* GetGroupList(std::int32_t mapId) = 0;
    virtual std::int32_t GetParentGroupId(std::int32_t mapId, std::int32_t groupId) = 0;
    virtual TGroupList* GetSubGroups(std::int32_t mapId, std::int32_t parentId) = 0;
    virtual qarn::TLongIntListCom* GetSubGroupIds(std::int32_t mapId, std::int32_t parentId,
                                                  bool recursive) = 0;
    virtual bool IsSubGroupOf(std::int32_t mapId, std::int32_t ancestorId,
                              std::int32_t groupId) = 0;
    virtual bool GroupExists(std::int32_t mapId, std::int32_t groupId) = 0;

protected:
    virtual ~TGrpTableInterface() = default;
};

} // namespace db51
