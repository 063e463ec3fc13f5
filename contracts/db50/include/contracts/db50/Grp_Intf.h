// The 5.0 group table of each model as other deliverables see it.
#pragma once

#include "contracts/db50/GenInfo.h"
#include "contracts/db50/tb_abs.h"

#include <cstdint>
#include <string>

namespace qarn {
class TLongIntListCom;
}

namespace db50 {

class TGrpTableInterface : public TZtTableAbstract {
public:
    // Adds group under a new id, which group then carries.
    virtual void AddGroup(std::int32_t mapId, TGroupInfo* group) = 0;
    // Deletes the group with every group below it.
    virtual void DeleteGroup(std::int32_t mapId, std::int32_t groupId) = 0;
    virtual void GetGroupName(std::int32_t mapId, std::int32_t groupId, std::string& name) = 0;
    // New record (the caller frees it), or null.
    virtual TGroupInfo* GetGroup(std::int32_t mapId, std::int32_t groupId) = 0;
    // Stores group under its own id (0: a new id).
    virtual void SaveGroup(std::int32_t mapId, TGroupInfo* group) = 0;
    virtual std::int32_t GetParentGroupId(std::int32_t mapId, std::int32_t groupId) = 0;
    // New list of the groups directly below parentId (0: the top groups).
    virtual qarn::TLongIntListCom* GetSubGroupIds(std::int32_t mapId, std::int32_t parentId) = 0;
    // New list of every group below parentId.
    virtual qarn::TLongIntListCom* GetAllSubGroupIds(std::int32_t mapId, std::int32_t parentId) = 0;
    // New list of the tree's names, each with its id and depth; mode 1 and 2
    // start with the line of the main group.
    virtual TGrouprecList* GetGroupRecList(std::int32_t mapId, int mode) = 0;
    virtual bool GroupExists(std::int32_t mapId, std::int32_t groupId) = 0;
    // True when ancestorId is 0, groupId itself or one of groupId's parents.
    virtual bool IsSubGroupOf(std::int32_t mapId, std::int32_t ancestorId,
                              std::int32_t groupId) = 0;
};

} // namespace db50
