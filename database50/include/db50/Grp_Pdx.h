// The group table of a 5.0 project: each model keeps its group tree in its
// own Paradox table "GROUP" in the model folder. The groups of every open
// model are read into memory once; the tree questions are answered from
// there, and every change is posted to the table at once and mirrored in
// memory.
#pragma once

#include "db50/GenInfo.h"
#include "db50/Grp_Intf.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <pdx/Table.h>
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
    using TDeleteGroupEvent = std::function<void(std::int32_t MapId, std::int32_t GroupId)>;
    // Moves every item of a model's group to another group (model, from, to).
    using TElementMover =
        std::function<void(std::int32_t MapId, std::int32_t FromGroup, std::int32_t ToGroup)>;

    TGroupTable(TDataTypesbaseAbstract* ADatabase, std::int32_t AMapId);
    ~TGroupTable();
    TGroupTable(const TGroupTable&) = delete;
    TGroupTable& operator=(const TGroupTable&) = delete;

    // Creates the table (replacing an existing one) from its definition.
    void CreateTable();
    // Opens the table shared (creating it when it is missing) and reads it.
    void OpenShared();
    // Opens the table for sole use (creating it when it is missing) and reads
    // it; False when another open holds it.
    bool OpenExclusive(const std::function<bool(pdx::TTable&)>& OpenSolely);
    // Makes the table inactive and no longer exclusive; the buffer goes.
    void Close();
    void Flush();
    void Refresh();
    // Closes the table for a moment (the files can then be copied) and
    // opens it again as it was.
    void Deactivate();
    void Reactivate();
    bool Active() const { return Table.Active(); }

    // Stores Group: an existing row is rewritten; otherwise a row is added
    // (GroupId 0 gets the highest id + 1, which Group then carries).
    void SaveGroup(TGroupInfo& Group);
    // Deletes the group and the groups below it, row by row; the items of
    // each move to the deleted group's parent when Mover is set.
    void DeleteGroup(std::int32_t GroupId, const TDeleteGroupEvent& OnDeleteGroup,
                     const TElementMover& Mover);

    // The buffered group, or null.
    const TBufferedGroupInfo* Find(std::int32_t GroupId) const;
    // The groups directly below ParentId in ascending id order: for 0 every
    // group whose parent id is 0; nothing below an unknown group.
    std::vector<std::int32_t> SubGroupIds(std::int32_t ParentId) const;
    // SubGroupIds, then the groups below each of them in turn. A parent
    // cycle in damaged data lists each group once.
    std::vector<std::int32_t> AllSubGroupIds(std::int32_t ParentId) const;
    bool IsSubGroupOf(std::int32_t AncestorId, std::int32_t GroupId) const;

    std::int32_t MapId() const { return MapId_; }

private:
    void Prepare();
    void CreateWhenMissing();
    void LoadBuffer();
    void WriteRow(const TGroupInfo& Group);
    void Link(TBufferedGroupInfo& Group);
    void Unlink(const TBufferedGroupInfo& Group);
    const std::set<std::int32_t>* ChildrenOf(std::int32_t GroupId) const;
    // Recomputes the totals of Group and every group below it.
    void ComputeTotals(TBufferedGroupInfo& Group);

    TDataTypesbaseAbstract* Database;
    std::int32_t MapId_;
    pdx::TTable Table;
    bool WasExclusive = false;
    std::map<std::int32_t, std::unique_ptr<TBufferedGroupInfo>> Buffer;
    // Parent id -> the ids of the groups that name it as their parent.
    std::map<std::int32_t, std::set<std::int32_t>> Children;
};

class TGrpTable : public TGrpTableInterface {
public:
    static constexpr char kTableName[] = "GROUP";

    explicit TGrpTable(TDataTypesbaseAbstract* ADatabase);
    ~TGrpTable() override;

    // The tables are per model: these do nothing.
    void CreateTable() override {}
    void OpenTable() override {}
    bool OpenExclusive() override { return true; }
    void CloseTable() override {}
    void DeleteTable() override {}
    void FlushTable() override;
    void RefreshTable() override;
    // Mode 0 opens the model's table for sole use (False when another open
    // holds it), any other mode shared. False when the model is open already.
    bool OpenMap(std::int32_t MapId, int Mode) override;
    void CloseMap(std::int32_t MapId) override;
    void CreateMap(std::int32_t MapId) override;
    // Replaces the target model's GROUP files by copies of the source's.
    void CopyMap(std::int32_t SrcMapId, std::int32_t DstMapId) override;
    void DeleteMap(std::int32_t MapId) override;
    // The target project's group table is not reachable from its project
    // object in this build: raises. ExportGroups does the copying.
    void ExportMap(std::int32_t MapId, std::int32_t NewMapId, std::int32_t Reserved,
                   TDataTypesbaseAbstract* TargetDatabase) override;

    void AddGroup(std::int32_t MapId, TGroupInfo* Group) override;
    void DeleteGroup(std::int32_t MapId, std::int32_t GroupId) override;
    void GetGroupName(std::int32_t MapId, std::int32_t GroupId, std::string& Name) override;
    TGroupInfo* GetGroup(std::int32_t MapId, std::int32_t GroupId) override;
    void SaveGroup(std::int32_t MapId, TGroupInfo* Group) override;
    std::int32_t GetParentGroupId(std::int32_t MapId, std::int32_t GroupId) override;
    qarn::TLongIntListCom* GetSubGroupIds(std::int32_t MapId, std::int32_t ParentId) override;
    qarn::TLongIntListCom* GetAllSubGroupIds(std::int32_t MapId, std::int32_t ParentId) override;
    TGrouprecList* GetGroupRecList(std::int32_t MapId, int Mode) override;
    bool GroupExists(std::int32_t MapId, std::int32_t GroupId) override;
    bool IsSubGroupOf(std::int32_t MapId, std::int32_t AncestorId, std::int32_t GroupId) override;

    // Adds the groups of model MapId (open here) to Target's model NewMapId,
    // parents first, each under a new id there.
    void ExportGroups(std::int32_t MapId, std::int32_t NewMapId, TGrpTableInterface& Target);

    bool IsMapOpen(std::int32_t MapId) const { return OpenModels.count(MapId) != 0; }

    // When set, the items of every deleted group move to its parent.
    TGroupTable::TElementMover ElementMover;
    // When set, the export reports each group's old and new id.
    std::function<void(std::int32_t OldId, std::int32_t NewId)> IdTranslation;
    // Told about every group row deleted.
    TGroupTable::TDeleteGroupEvent OnDeleteGroup;

private:
    TGroupTable* OpenModel(std::int32_t MapId) const;
    // Saves Group on the open model's table, or on a table opened for the call.
    void StoreGroup(std::int32_t MapId, TGroupInfo& Group);
    void ExportChildren(TGroupTable& Source, std::int32_t ParentId, std::int32_t NewParentId,
                        std::int32_t NewMapId, TGrpTableInterface& Target,
                        std::set<std::int32_t>& Done);
    std::filesystem::path ModelFolder(std::int32_t MapId);

    std::map<std::int32_t, std::unique_ptr<TGroupTable>> OpenModels;
};

} // namespace db50
