// The group table of a 5.0 project: each model keeps its group tree in its
// own Paradox table "GROUP" in the model folder. The groups of every open
// model are read into memory once; the tree questions are answered from
// there, and every change is posted to the table at once and mirrored in
// memory.
//
// The buffer is keyed by id with an index parent id -> child ids, so adding,
// saving and deleting a group relink only what changed and recompute the
// totals of the group's own sub-tree. Every walk (sub-group lists, the group
// list, ancestry, totals, delete) keeps the ids it met, so a parent cycle in
// damaged data ends it; groups in such a cycle keep their own values as
// totals. AddGroup always draws a new id. CopyMap matches "GROUP.*" without
// regard to case and removes the target's group files first. The element
// mover, the delete-group event and the export's id translation are
// callbacks the work database sets; ExportMap reaches the target project's
// table through its project object (src/ExportTarget.h).
#pragma once

#include "contracts/db50/GenInfo.h"
#include "contracts/db50/Grp_Intf.h"
#include "db50/TableBase.h"
#include <pdx/Table.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qarn {
class TLongIntListCom;
}

namespace db50 {

// A buffered group: the record as stored, with its totals computed down the
// tree (a group's totals are its parent's totals plus its own values).
class TBufferedGroupInfo : public TGroupInfo {};

// The groups of one model: its GROUP table and the buffer read from it.
class TGroupTable {
public:
    // Called for every group row deleted (model id, group id).
    using TDeleteGroupEvent = std::function<void(std::int32_t mapId, std::int32_t groupId)>;
    // Moves every item of a model's group to another group (model, from, to).
    using TElementMover =
        std::function<void(std::int32_t mapId, std::int32_t fromGroup, std::int32_t toGroup)>;

    TGroupTable(TTableDatabase* database, std::int32_t mapId);
    ~TGroupTable();
    TGroupTable(const TGroupTable&) = delete;
    TGroupTable& operator=(const TGroupTable&) = delete;

    // Creates the table (replacing an existing one) from its definition.
    void CreateTable();
    // Opens the table shared (creating it when it is missing) and reads it.
    void OpenShared();
    // Opens the table for sole use (creating it when it is missing) and reads
    // it; False when another open holds it.
    bool OpenExclusive(const std::function<bool(pdx::TTable&)>& openSolely);
    // Makes the table inactive and no longer exclusive; the buffer goes.
    void Close();
    void Flush();
    void Refresh();
    // Closes the table for a moment (the files can then be copied) and
    // opens it again as it was.
    void Deactivate();
    void Reactivate();
    bool Active() const { return table_.Active(); }

    // Stores group: an existing row is rewritten; otherwise a row is added
    // (GroupId 0 gets the highest id + 1, which group then carries).
    void SaveGroup(TGroupInfo& group);
    // Deletes the group and the groups below it, row by row; the items of
    // each move to the deleted group's parent when mover is set.
    void DeleteGroup(std::int32_t groupId, const TDeleteGroupEvent& onDeleteGroup,
                     const TElementMover& mover);

    // The buffered group, or null.
    const TBufferedGroupInfo* Find(std::int32_t groupId) const;
    // The groups directly below parentId in ascending id order: for 0 every
    // group whose parent id is 0; nothing below an unknown group.
    std::vector<std::int32_t> SubGroupIds(std::int32_t parentId) const;
    // SubGroupIds, then the groups below each of them in turn. A parent
    // cycle in damaged data lists each group once.
    std::vector<std::int32_t> AllSubGroupIds(std::int32_t parentId) const;
    bool IsSubGroupOf(std::int32_t ancestorId, std::int32_t groupId) const;

    std::int32_t MapId() const { return mapId_; }

private:
    void Prepare();
    void CreateWhenMissing();
    void LoadBuffer();
    void WriteRow(const TGroupInfo& group);
    void Link(TBufferedGroupInfo& group);
    void Unlink(const TBufferedGroupInfo& group);
    const std::set<std::int32_t>* ChildrenOf(std::int32_t groupId) const;
    // Recomputes the totals of group and every group below it.
    void ComputeTotals(TBufferedGroupInfo& group);

    TTableDatabase* database_;
    std::int32_t mapId_;
    pdx::TTable table_;
    bool wasExclusive_ = false;
    std::map<std::int32_t, std::unique_ptr<TBufferedGroupInfo>> buffer_;
    // Parent id -> the ids of the groups that name it as their parent.
    std::map<std::int32_t, std::set<std::int32_t>> children_;
};

class TGrpTable : public TGrpTableInterface, public TZtTableBase {
public:
    static constexpr char kTableName[] = "GROUP";

    explicit TGrpTable(TTableDatabase* database);
    ~TGrpTable() override;

    // The tables are per model: these do nothing.
    void CreateTable() override {}
    void OpenTable() override {}
    bool OpenExclusive() override { return true; }
    void CloseTable() override {}
    void DeleteTable() override {}
    void FlushTable() override;
    void RefreshTable() override;
    // Opens the model's table for sole use with mode 0 (False when another open
    // holds it), shared with any other mode. False when the model is open
    // already.
    bool OpenMap(std::int32_t mapId, int mode) override;
    void CloseMap(std::int32_t mapId) override;
    void CreateMap(std::int32_t mapId) override;
    // Replaces the target model's GROUP files by copies of the source's.
    void CopyMap(std::int32_t srcMapId, std::int32_t dstMapId) override;
    void DeleteMap(std::int32_t mapId) override;
    // ExportGroups into the target project's group table.
    void ExportMap(std::int32_t mapId, std::int32_t newMapId, std::int32_t reserved,
                   TDataTypesbaseAbstract* targetDatabase) override;

    void AddGroup(std::int32_t mapId, TGroupInfo* group) override;
    void DeleteGroup(std::int32_t mapId, std::int32_t groupId) override;
    void GetGroupName(std::int32_t mapId, std::int32_t groupId, std::string& name) override;
    TGroupInfo* GetGroup(std::int32_t mapId, std::int32_t groupId) override;
    void SaveGroup(std::int32_t mapId, TGroupInfo* group) override;
    std::int32_t GetParentGroupId(std::int32_t mapId, std::int32_t groupId) override;
    qarn::TLongIntListCom* GetSubGroupIds(std::int32_t mapId, std::int32_t parentId) override;
    qarn::TLongIntListCom* GetAllSubGroupIds(std::int32_t mapId, std::int32_t parentId) override;
    TGrouprecList* GetGroupRecList(std::int32_t mapId, int mode) override;
    bool GroupExists(std::int32_t mapId, std::int32_t groupId) override;
    bool IsSubGroupOf(std::int32_t mapId, std::int32_t ancestorId, std::int32_t groupId) override;

    // Adds the groups of model mapId (open here) to target's model newMapId,
    // parents first, each under a new id there.
    void ExportGroups(std::int32_t mapId, std::int32_t newMapId, TGrpTableInterface& target);

    bool IsMapOpen(std::int32_t mapId) const { return openModels_.count(mapId) != 0; }

    // When set, the items of every deleted group move to its parent.
    TGroupTable::TElementMover ElementMover;
    // When set, the export reports each group's old and new id.
    std::function<void(std::int32_t oldId, std::int32_t newId)> IdTranslation;
    // Told about every group row deleted.
    TGroupTable::TDeleteGroupEvent OnDeleteGroup;

private:
    TGroupTable* OpenModel(std::int32_t mapId) const;
    // Saves group on the open model's table, or on a table opened for the call.
    void StoreGroup(std::int32_t mapId, TGroupInfo& group);
    void ExportChildren(TGroupTable& source, std::int32_t parentId, std::int32_t newParentId,
                        std::int32_t newMapId, TGrpTableInterface& target,
                        std::set<std::int32_t>& done);
    std::filesystem::path ModelFolder(std::int32_t mapId);

    std::map<std::int32_t, std::unique_ptr<TGroupTable>> openModels_;
};

} // namespace db50
