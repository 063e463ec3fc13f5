// The groups of one model as a tree: levels, parents, sub-trees, the indented
// selection list and the sums of the groups' values along the tree.
#pragma once

#include "contracts/db51/GenInfo.h"
#include "qarn/L_IdList.h"

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace db51 {

// A group whose ParentId is 0 or names a group that is not listed is a top
// group. Parent ids that form a cycle are tolerated: every walk visits a group
// at most once, so no operation loops on such data.
class TGroupList {
public:
    explicit TGroupList(bool ownsItems);
    virtual ~TGroupList();
    TGroupList(const TGroupList&) = delete;
    TGroupList& operator=(const TGroupList&) = delete;

    virtual void Release();
    // A new non-owning list of the same groups in the current order.
    virtual TGroupList* Clone() const;
    // Adds group under its id; when that id is listed already, answers its
    // index and leaves group to the caller.
    virtual int Add(TGroupInfo* group);
    // Name-sorts the list, then answers the forest in pre-order with siblings
    // in name order, optionally after a "(main group)" line of level 0.
    virtual TGroupRecList* AsGroupRecList(bool withMain);
    // A new non-owning list of the groups under parentId, each followed by its
    // own sub-tree when recursive.
    virtual TGroupList* ChildrenOf(std::int32_t parentId, bool recursive) const;
    virtual TGroupList* GroupsAtLevel(int level) const;
    virtual qarn::TLongIntListCom* GroupIds() const;
    virtual qarn::TLongIntListCom* ChildIds(std::int32_t parentId, bool recursive) const;

    int Count() const { return const_cast<qarn::TLongIntListCom&>(items_).Count(); }
    TGroupInfo* GetItem(int index) const;
    std::int32_t GetIdAt(int index) const { return GetItem(index)->GroupId; }
    int IndexOf(std::int32_t groupId) const;
    bool Find(std::int32_t groupId, int& index) const;
    TGroupInfo* GetGroup(std::int32_t groupId) const;
    bool OwnsItems() const { return ownsItems_; }

    void DeleteAt(int index);
    void Clear();

    // The parent group, or null when the group or its parent is not listed.
    TGroupInfo* GetParent(std::int32_t groupId) const;
    // 1 for a top group (or an unlisted id), plus one per listed ancestor.
    int Level(std::int32_t groupId) const;
    // True when groupId lies in ancestorId's sub-tree, is ancestorId, or
    // ancestorId is 0 (the main group holds every group).
    bool IsSubGroupOf(std::int32_t ancestorId, std::int32_t groupId);

    // Puts the list in name order (case ignored) with id sorting off.
    void SortByName();
    void EnsureSortedById();

    // Removes the group; its children move up to its parent when reparent,
    // else its whole sub-tree goes with it.
    void DeleteGroup(std::int32_t groupId, bool reparent);
    // Recomputes TotalD1..TotalD4 of every group below groupId (0: every
    // group that hangs below a top-level group, those included).
    void UpdateTotals(std::int32_t groupId);

private:
    using TChildMap = std::unordered_map<std::int32_t, std::vector<TGroupInfo*>>;

    // Every group's direct children in the current order.
    TChildMap ChildMap() const;
    // Appends the sub-tree below parentId in pre-order, each group once.
    static void CollectSubTree(const TChildMap& children, std::int32_t parentId, bool recursive,
                               std::unordered_set<const TGroupInfo*>& visited,
                               std::vector<TGroupInfo*>& result);
    std::vector<TGroupInfo*> SubTree(std::int32_t parentId, bool recursive) const;
    void AddEntry(TGroupInfo* group);

    qarn::TLongIntListCom items_;
    bool ownsItems_;
    // Id look-up beside the list, whichever order the list is in.
    std::unordered_map<std::int32_t, TGroupInfo*> byId_;
};

} // namespace db51
