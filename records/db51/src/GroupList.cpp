/*
 * Keeps a hierarchy of groups, each with an id and a parent id, in two indexes: items_, a qarn
 * id/object list that gives positional order, and byId_, a map for lookup by id. AddEntry and
 * DeleteAt update both, so they hold the same groups. Tree queries such as SubTree, Level,
 * AsGroupRecList and UpdateTotals rebuild parent-to-children links from ParentId on each call
 * instead of storing them. Each walk keeps a visited or seen set, so a parent loop in the data
 * ends the walk instead of recursing without end. Lists made by Clone, ChildrenOf and
 * GroupsAtLevel never own their groups, so their pointers stay valid only while the groups they
 * point to do.
 */
#include "contracts/db51/GroupList.h"

#include <algorithm>
#include <memory>
#include <string>

namespace db51 {

namespace {

// Label of the extra root line that AsGroupRecList adds when withMain is set, with id 0 and level
// 0.
const char* const kMainGroupLine = "(main group)";

// Case-insensitive order of stored (single-byte) names.
bool NameLess(const std::string& left, const std::string& right) {
    // Compares byte by byte after folding only ASCII A–Z to lower case, so "apple" sorts before
    // "Banana" because 'a' < 'b'. Bytes are taken as unsigned, so bytes above 127 sort after all
    // ASCII letters instead of before them as negative chars.
    return std::lexicographical_compare(
        left.begin(), left.end(), right.begin(), right.end(), [](char a, char b) {
            const auto lower = [](unsigned char c) {
                return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 'a' - 'A') : c;
            };
            return lower(static_cast<unsigned char>(a)) < lower(static_cast<unsigned char>(b));
        });
}

} // namespace

// ownsItems decides whether DeleteAt, and so Clear and the destructor, releases each removed
// group.
TGroupList::TGroupList(bool ownsItems) : ownsItems_(ownsItems) {}

TGroupList::~TGroupList() {
    // Clear goes through DeleteAt, so an owning list releases every group here.
    Clear();
}

void TGroupList::Release() {
    delete this;
}

TGroupList* TGroupList::Clone() const {
    // The copy is non-owning because it shares the group pointers; if it owned them, both lists
    // would release the same groups.
    auto copy = std::make_unique<TGroupList>(false);
    for (int index = 0; index < Count(); ++index)
        copy->Add(GetItem(index));
    return copy.release();
}

int TGroupList::Add(TGroupInfo* group) {
    // A duplicate id is refused: the index of the existing entry is returned, and the new group is
    // neither stored nor released, so the caller keeps ownership of a rejected pointer.
    int index = IndexOf(group->GroupId);
    if (index >= 0)
        return index;
    AddEntry(group);
    // The index is looked up again after insertion because items_ can be sorted by id, so the new
    // entry need not be last.
    return IndexOf(group->GroupId);
}

void TGroupList::AddEntry(TGroupInfo* group) {
    items_.AddObject(group->GroupId, group);
    byId_[group->GroupId] = group;
}

TGroupInfo* TGroupList::GetItem(int index) const {
    // const_cast is needed because the qarn list's GetObject is not const; the object is cast back
    // to the TGroupInfo that AddEntry stored.
    return static_cast<TGroupInfo*>(const_cast<qarn::TLongIntListCom&>(items_).GetObject(index));
}

int TGroupList::IndexOf(std::int32_t groupId) const {
    // byId_ is checked first, so an unknown id returns -1 without searching items_.
    if (!byId_.contains(groupId))
        return -1;
    return const_cast<qarn::TLongIntListCom&>(items_).IndexOf(groupId);
}

bool TGroupList::Find(std::int32_t groupId, int& index) const {
    index = IndexOf(groupId);
    return index >= 0;
}

TGroupInfo* TGroupList::GetGroup(std::int32_t groupId) const {
    const auto found = byId_.find(groupId);
    return found == byId_.end() ? nullptr : found->second;
}

void TGroupList::DeleteAt(int index) {
    // The group is read before removal so that its id can be erased from byId_, and the group
    // released, after items_ drops it.
    TGroupInfo* group = GetItem(index);
    items_.Delete(index);
    byId_.erase(group->GroupId);
    if (ownsItems_)
        group->Release();
}

void TGroupList::Clear() {
    // Index 0 is always deleted, because each deletion shifts the remaining entries down.
    while (Count() > 0)
        DeleteAt(0);
}

TGroupInfo* TGroupList::GetParent(std::int32_t groupId) const {
    const TGroupInfo* group = GetGroup(groupId);
    // Returns null for an unknown id, and for a group whose ParentId (for example 0) names no
    // group in this list.
    return group ? GetGroup(group->ParentId) : nullptr;
}

// Level counts steps up the parent chain: a root is 1 and its child is 2. seen stops at the first
// repeated id, so for a loop 5→7→5, Level(5) is 2.
int TGroupList::Level(std::int32_t groupId) const {
    int level = 1;
    std::unordered_set<std::int32_t> seen{groupId};
    for (const TGroupInfo* parent = GetParent(groupId);
         parent && seen.insert(parent->GroupId).second; parent = GetParent(parent->GroupId))
        ++level;
    return level;
}

bool TGroupList::IsSubGroupOf(std::int32_t ancestorId, std::int32_t groupId) {
    // Every group counts as a sub-group of itself and of id 0.
    if (ancestorId == groupId || ancestorId == 0)
        return true;
    EnsureSortedById();
    std::unordered_set<std::int32_t> seen{groupId};
    // Climbs the parent chain through byId_ and answers false at a root (ParentId 0), at a parent
    // id missing from the list, or on a repeated id.
    for (const TGroupInfo* group = GetGroup(groupId); group; group = GetGroup(group->ParentId)) {
        const std::int32_t parentId = group->ParentId;
        if (parentId == ancestorId)
            return true;
        if (parentId == 0 || !seen.insert(parentId).second)
            return false;
    }
    return false;
}

// Maps each parent id to its children in current list order; groups with ParentId 0 are listed
// under key 0.
TGroupList::TChildMap TGroupList::ChildMap() const {
    TChildMap children;
    for (int index = 0; index < Count(); ++index) {
        TGroupInfo* group = GetItem(index);
        children[group->ParentId].push_back(group);
    }
    return children;
}

// Depth-first and pre-order: a child is pushed before its own children. visited is shared by the
// whole walk, so a group reachable twice through a loop is added once.
void TGroupList::CollectSubTree(const TChildMap& children, std::int32_t parentId, bool recursive,
                                std::unordered_set<const TGroupInfo*>& visited,
                                std::vector<TGroupInfo*>& result) {
    const auto found = children.find(parentId);
    if (found == children.end())
        return;
    for (TGroupInfo* child : found->second) {
        if (!visited.insert(child).second)
            continue;
        result.push_back(child);
        if (recursive)
            CollectSubTree(children, child->GroupId, true, visited, result);
    }
}

std::vector<TGroupInfo*> TGroupList::SubTree(std::int32_t parentId, bool recursive) const {
    std::vector<TGroupInfo*> result;
    std::unordered_set<const TGroupInfo*> visited;
    // The child map is rebuilt on each call, which costs a pass over all groups.
    CollectSubTree(ChildMap(), parentId, recursive, visited, result);
    return result;
}

TGroupList* TGroupList::ChildrenOf(std::int32_t parentId, bool recursive) const {
    auto list = std::make_unique<TGroupList>(false);
    for (TGroupInfo* group : SubTree(parentId, recursive))
        list->Add(group);
    return list.release();
}

qarn::TLongIntListCom* TGroupList::ChildIds(std::int32_t parentId, bool recursive) const {
    auto ids = std::make_unique<qarn::TLongIntListCom>();
    for (const TGroupInfo* group : SubTree(parentId, recursive))
        ids->Add(group->GroupId);
    return ids.release();
}

// Level is recomputed for each group, so the cost grows with list size times tree depth.
TGroupList* TGroupList::GroupsAtLevel(int level) const {
    auto list = std::make_unique<TGroupList>(false);
    for (int index = 0; index < Count(); ++index)
        if (Level(GetIdAt(index)) == level)
            list->Add(GetItem(index));
    return list.release();
}

qarn::TLongIntListCom* TGroupList::GroupIds() const {
    auto ids = std::make_unique<qarn::TLongIntListCom>();
    for (int index = 0; index < Count(); ++index)
        ids->Add(GetIdAt(index));
    return ids.release();
}

void TGroupList::SortByName() {
    // Sorting by id is turned off first, so the name order appended below is what items_ keeps.
    items_.SetSorted(false);
    std::vector<TGroupInfo*> groups;
    for (int index = 0; index < Count(); ++index)
        groups.push_back(GetItem(index));
    // stable_sort keeps names that compare equal, such as "Ab" and "AB", in their previous
    // relative order.
    std::stable_sort(groups.begin(), groups.end(), [](const TGroupInfo* a, const TGroupInfo* b) {
        return NameLess(a->Name, b->Name);
    });
    // Only items_ is rebuilt; byId_ holds the same pointers and needs no change.
    items_.BeginUpdate();
    items_.Clear();
    for (TGroupInfo* group : groups)
        items_.AddObject(group->GroupId, group);
    items_.EndUpdate();
}

void TGroupList::EnsureSortedById() {
    if (!items_.Sorted())
        items_.SetSorted(true);
}

TGroupRecList* TGroupList::AsGroupRecList(bool withMain) {
    // Sorts this list by name as a side effect, so callers see the new order afterwards; siblings
    // then come out alphabetically.
    SortByName();
    auto lines = std::make_unique<TGroupRecList>();
    if (withMain)
        lines->AddGroup(kMainGroupLine, 0, 0);
    const TChildMap children = ChildMap();
    std::unordered_set<const TGroupInfo*> visited;
    // Siblings come in name order because the child map follows the list.
    auto addSubTree = [&](auto&& self, TGroupInfo* group, int level) -> void {
        if (!visited.insert(group).second)
            return;
        lines->AddGroup(group->Name, group->GroupId, level);
        const auto found = children.find(group->GroupId);
        if (found == children.end())
            return;
        for (TGroupInfo* child : found->second)
            self(self, child, level + 1);
    };
    // Roots are groups whose parent is not in the list. Each root starts at level 1 and its
    // children at level 2. Groups that form a loop with no root above them are never listed.
    for (int index = 0; index < Count(); ++index)
        if (!GetParent(GetIdAt(index)))
            addSubTree(addSubTree, GetItem(index), 1);
    return lines.release();
}

void TGroupList::DeleteGroup(std::int32_t groupId, bool reparent) {
    TGroupInfo* group = GetGroup(groupId);
    if (!group)
        return;
    // Ids are collected first and deleted afterwards, so SubTree and GetGroup run on an unchanged
    // list.
    std::vector<std::int32_t> doomed{groupId};
    const std::vector<TGroupInfo*> children = SubTree(groupId, false);
    // With reparent, direct children move to the deleted group's parent and only groupId is
    // removed. For example, deleting 7 under 3 makes 7's children point at 3.
    if (reparent) {
        for (TGroupInfo* child : children)
            child->ParentId = group->ParentId;
    } else {
        for (const TGroupInfo* below : SubTree(groupId, true))
            doomed.push_back(below->GroupId);
    }
    for (const std::int32_t id : doomed) {
        // IndexOf is re-run for each id because every DeleteAt shifts later indices.
        const int index = IndexOf(id);
        if (index >= 0)
            DeleteAt(index);
    }
}

// Top down, each descendant's totals become its parent's totals plus its own D values, so a parent
// is always set before its children. The start group itself is not changed. If groupId names no
// group, its direct children start from 0; for example, groupId 0 sets each root's TotalD1 to its
// own D1.
void TGroupList::UpdateTotals(std::int32_t groupId) {
    const TChildMap children = ChildMap();
    std::unordered_set<const TGroupInfo*> visited;
    auto update = [&](auto&& self, const TGroupInfo* parent, std::int32_t parentId) -> void {
        const auto found = children.find(parentId);
        if (found == children.end())
            return;
        for (TGroupInfo* child : found->second) {
            if (!visited.insert(child).second)
                continue;
            child->TotalD1 = (parent ? parent->TotalD1 : 0) + child->D1;
            child->TotalD2 = (parent ? parent->TotalD2 : 0) + child->D2;
            child->TotalD3 = (parent ? parent->TotalD3 : 0) + child->D3;
            child->TotalD4 = (parent ? parent->TotalD4 : 0) + child->D4;
            self(self, child, child->GroupId);
        }
    };
    update(update, GetGroup(groupId), groupId);
}

} // namespace db51
