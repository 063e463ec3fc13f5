/*
 * Checks TGroupList, whose TGroupInfo records form a tree through ParentId, with id 0 as the root.
 * The tests cover levels, parent lookup, subgroup checks, child listings, the roll-up of D1 into
 * TotalD1, name-sorted selection lines, deletion with reparenting or cascade, and Add with an id
 * already present. FillTree adds records out of order and includes one group whose parent is
 * missing. The last test shows that parent cycles and self-parenting end every walk.
 */
#include "contracts/db51/GroupList.h"

#include "qarn/ReleasePtr.h"

#include <gtest/gtest.h>

#include <vector>

using namespace db51;

namespace {

// D1 is the per-group value that UpdateTotals adds up into TotalD1.
TGroupInfo* Group(std::int32_t id, std::int32_t parent, const std::string& name, int d1 = 0) {
    auto* group = new TGroupInfo;
    group->GroupId = id;
    group->ParentId = parent;
    group->Name = name;
    group->D1 = d1;
    return group;
}

// Takes ownership of the returned list, copies its ids in order and frees it.
std::vector<std::int32_t> Ids(TGroupList* list) {
    auto owned = qarn::Adopt(list);
    std::vector<std::int32_t> ids;
    for (int i = 0; i < owned->Count(); ++i)
        ids.push_back(owned->GetIdAt(i));
    return ids;
}

// A (1, top) > B (2) > C (3) > D (4); E (5) top; F (6) under a missing group.
void FillTree(TGroupList& groups) {
    groups.Add(Group(3, 2, "C", -2));
    groups.Add(Group(1, 0, "A", 10));
    groups.Add(Group(5, 0, "E", 1));
    groups.Add(Group(2, 1, "B", 5));
    groups.Add(Group(4, 3, "D", 1));
    groups.Add(Group(6, 99, "F", 4));
}

} // namespace

TEST(GroupListTest, LevelsParentsAndSubGroups) {
    TGroupList groups(true);
    FillTree(groups);
    EXPECT_EQ(groups.Level(1), 1);
    EXPECT_EQ(groups.Level(4), 4);
    // An orphan (parent 99 is absent) and an unknown id 42 both count as level 1.
    EXPECT_EQ(groups.Level(6), 1);
    EXPECT_EQ(groups.Level(42), 1);
    EXPECT_EQ(groups.GetParent(3)->GroupId, 2);
    // F's parent 99 is not in the list, so no parent is returned.
    EXPECT_EQ(groups.GetParent(6), nullptr);

    // The first argument is the ancestor: root 0 contains every id, even the absent 42, and a
    // group counts as its own subgroup.
    EXPECT_TRUE(groups.IsSubGroupOf(0, 42));
    EXPECT_TRUE(groups.IsSubGroupOf(3, 3));
    EXPECT_TRUE(groups.IsSubGroupOf(1, 4));
    EXPECT_FALSE(groups.IsSubGroupOf(4, 1));
    EXPECT_FALSE(groups.IsSubGroupOf(5, 4));
    EXPECT_FALSE(groups.IsSubGroupOf(1, 42));

    // Level 1 holds the two top groups plus the orphan F.
    EXPECT_EQ(Ids(groups.GroupsAtLevel(1)), (std::vector<std::int32_t>{1, 5, 6}));
    // True includes descendants at any depth (B, C under B, D under C); false gives direct
    // children only.
    EXPECT_EQ(Ids(groups.ChildrenOf(1, true)), (std::vector<std::int32_t>{2, 3, 4}));
    EXPECT_EQ(Ids(groups.ChildrenOf(0, false)), (std::vector<std::int32_t>{1, 5}));
    auto childIds = qarn::Adopt(groups.ChildIds(2, true));
    EXPECT_EQ(childIds->GetTextStr(), "3\r\n4\r\n");
}

TEST(GroupListTest, TotalsFollowTheTree) {
    TGroupList groups(true);
    FillTree(groups);
    groups.UpdateTotals(0);
    // Totals add D1 down the path from the root: B = 10 + 5 = 15, C = 15 + (-2) = 13, D = 13 + 1 =
    // 14. F is never reached from root 0, so it keeps 0 despite its D1 of 4.
    const std::vector<std::pair<std::int32_t, std::int32_t>> expected = {{1, 10}, {2, 15}, {3, 13},
                                                                         {4, 14}, {5, 1},  {6, 0}};
    for (const auto& [id, total] : expected)
        EXPECT_EQ(groups.GetGroup(id)->TotalD1, total) << id;
}

TEST(GroupListTest, SelectionListIsNameSortedPreOrder) {
    TGroupList groups(true);
    groups.Add(Group(1, 0, "b"));
    groups.Add(Group(2, 0, "A"));
    groups.Add(Group(3, 1, "c"));
    groups.Add(Group(4, 1, "B2"));
    auto lines = qarn::Adopt(groups.AsGroupRecList(true));
    const std::vector<std::tuple<std::string, std::int32_t, std::int32_t>> expected = {
        {"(main group)", 0, 0}, {"A", 2, 1}, {"b", 1, 1}, {"B2", 4, 2}, {"c", 3, 2}};
    ASSERT_EQ(lines->Count(), static_cast<int>(expected.size()));
    for (int i = 0; i < lines->Count(); ++i) {
        EXPECT_EQ(lines->Get(i), std::get<0>(expected[i]));
        EXPECT_EQ(lines->GetGroupRec(i)->GroupId, std::get<1>(expected[i]));
        EXPECT_EQ(lines->GetGroupRec(i)->Level, std::get<2>(expected[i]));
    }
    // The list itself is left in name order.
    EXPECT_EQ(groups.GetIdAt(0), 2);
    // False leaves out the main-group line, so the first line is the first group.
    auto noMain = qarn::Adopt(groups.AsGroupRecList(false));
    EXPECT_EQ(noMain->Get(0), "A");
}

TEST(GroupListTest, DeleteGroupReparentsOrCascades) {
    TGroupList groups(true);
    FillTree(groups);
    // True moves the children of the deleted group up to its parent, so C now hangs under A.
    groups.DeleteGroup(2, true);
    EXPECT_EQ(groups.GetGroup(2), nullptr);
    EXPECT_EQ(groups.GetGroup(3)->ParentId, 1);
    EXPECT_EQ(groups.Count(), 5);

    // False deletes the whole subtree: A with its remaining C and D go, leaving E and F; an
    // unknown id deletes nothing.
    groups.DeleteGroup(1, false);
    EXPECT_EQ(Ids(groups.Clone()), (std::vector<std::int32_t>{5, 6}));
    groups.DeleteGroup(42, false);
    EXPECT_EQ(groups.Count(), 2);
}

TEST(GroupListTest, AddKeepsTheListedRecord) {
    TGroupList groups(true);
    TGroupInfo* first = Group(7, 0, "first");
    const int index = groups.Add(first);
    TGroupInfo second;
    second.GroupId = 7;
    // Add with an id already present returns the existing index and keeps the first record; the
    // stack object is not stored.
    EXPECT_EQ(groups.Add(&second), index);
    EXPECT_EQ(groups.GetGroup(7), first);
    EXPECT_EQ(groups.Count(), 1);
}

TEST(GroupListTest, CyclicParentIdsEndEveryWalk) {
    TGroupList groups(true);
    groups.Add(Group(1, 0, "top", 1));
    groups.Add(Group(2, 3, "x", 2)); // 2 and 3 are each other's parent
    groups.Add(Group(3, 2, "y", 3));
    groups.Add(Group(4, 4, "self", 4));
    groups.Add(Group(5, 2, "under x", 5));

    // Group 2's chain 2 → 3 → 2 stops at the repeat, giving level 2; the self-parented group 4
    // stays at level 1.
    EXPECT_EQ(groups.Level(2), 2);
    EXPECT_EQ(groups.Level(4), 1);
    EXPECT_FALSE(groups.IsSubGroupOf(1, 2));
    EXPECT_TRUE(groups.IsSubGroupOf(3, 5));
    // The walk from 2 reaches 3, then 2 again through 3, then 5, each only once.
    EXPECT_EQ(Ids(groups.ChildrenOf(2, true)), (std::vector<std::int32_t>{3, 2, 5}));
    groups.UpdateTotals(2);
    EXPECT_EQ(groups.GetGroup(3)->TotalD1, 3);
    auto lines = qarn::Adopt(groups.AsGroupRecList(true));
    // Only the main line and "top" appear; the cycle and the self-parented group are not reachable
    // from root 0.
    EXPECT_EQ(lines->Count(), 2);

    groups.DeleteGroup(2, false);
    // Deleting 2 without reparenting also removes 3 and 5; the rest are still in the name order
    // left by AsGroupRecList above ("self" before "top").
    EXPECT_EQ(Ids(groups.Clone()), (std::vector<std::int32_t>{4, 1}));
}
