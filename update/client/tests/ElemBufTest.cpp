// The 5.1 element cache: indexes by group and type, linked ids, kid ranges
// and the kid index, and one object per id.
#include "morvane/ElemBuf.h"

#include "Items.h"
#include "contracts/elements/ElemData.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using clienttest::Link;
using clienttest::MakeItem;
using clienttest::MakeParent;
using morvane::TElementData;
using morvane::TElementDataBuffer;
using morvane::TElementDataList;

// Reads the ids in list order and then releases the list, so each list passed in is used up.
std::vector<std::int32_t> Ids(TElementDataList* list) {
    std::vector<std::int32_t> ids;
    for (int i = 0; i < list->Count(); ++i)
        ids.push_back(morvane::ItemAt(*list, i)->GetId());
    list->Release();
    return ids;
}

using IdList = std::vector<std::int32_t>;

TEST(ElemBuf, ListsInIdOrderByGroupAndType) {
    TElementDataBuffer buffer;
    // MakeItem takes type, id and group: here type 100, id 12 and group 3.
    buffer.AddItem(MakeItem(100, 12, 3));
    buffer.AddItem(MakeItem(600, 3, 3));
    buffer.AddItem(MakeItem(100, 7, 4));
    // Every list comes in id order; GetItemsOfTypeInGroup takes the group first, then the type.
    EXPECT_EQ(Ids(buffer.GetModelItems()), (IdList{3, 7, 12}));
    EXPECT_EQ(Ids(buffer.GetItemsOfType(100)), (IdList{7, 12}));
    EXPECT_EQ(Ids(buffer.GetItemsInGroup(3)), (IdList{3, 12}));
    EXPECT_EQ(Ids(buffer.GetItemsOfTypeInGroup(3, 100)), IdList{12});
    // A type or group with no items gives an empty list, not null.
    EXPECT_EQ(Ids(buffer.GetItemsOfType(2000)), IdList{});
    EXPECT_EQ(Ids(buffer.GetItemsInGroup(9)), IdList{});
}

// Room made for more items keeps what the cache holds.
TEST(ElemBuf, ReservingRoomChangesNoList) {
    TElementDataBuffer buffer;
    buffer.AddItem(MakeItem(100, 4, 3));
    // Reserve sits between adds, so the later adds land after the room was made.
    buffer.Reserve(3);
    buffer.AddItem(MakeItem(600, 9, 3));
    buffer.AddItem(MakeItem(100, 2, 3));
    EXPECT_EQ(Ids(buffer.GetModelItems()), (IdList{2, 4, 9}));
    EXPECT_EQ(Ids(buffer.GetItemsInGroup(3)), (IdList{2, 4, 9}));
    EXPECT_EQ(Ids(buffer.GetItemsOfType(100)), (IdList{2, 4}));
}

// The lists by group and type, once asked for, follow every later add,
// change and removal, as lists built only at the end would show them.
TEST(ElemBuf, ListsAskedForEarlyFollowLaterChanges) {
    TElementDataBuffer buffer;
    TElementData* moved = MakeItem(100, 5, 1);
    buffer.AddItem(moved);
    buffer.AddItem(MakeItem(100, 8, 1));
    // Asking here makes the later changes pass through lists that already exist.
    EXPECT_EQ(Ids(buffer.GetItemsOfTypeInGroup(1, 100)), (IdList{5, 8}));

    // Id 2 has type 600 in group 1; it is removed below, so it ends up in no list.
    buffer.AddItem(MakeItem(600, 2, 1));  // below the listed ids
    buffer.AddItem(MakeItem(100, 12, 4)); // a new group
    moved->SetGroupId(4);
    // Re-adding the same object after its group changed moves 5 from group 1 to group 4.
    buffer.AddItem(moved);
    TElementData* retyped = MakeItem(1300, 8, 1);
    // A copy of 8 with type 1300: the cached 8 takes the type and leaves the type-100 list, and
    // the copy is released at once.
    buffer.AddItem(retyped);
    retyped->Release();
    // RemoveItem hands back the removed item, which the caller releases.
    buffer.RemoveItem(2, false)->Release();
    EXPECT_EQ(Ids(buffer.GetItemsInGroup(1)), IdList{8});
    EXPECT_EQ(Ids(buffer.GetItemsInGroup(4)), (IdList{5, 12}));
    EXPECT_EQ(Ids(buffer.GetItemsOfType(100)), (IdList{5, 12}));
    EXPECT_EQ(Ids(buffer.GetItemsOfType(1300)), IdList{8});
    EXPECT_EQ(Ids(buffer.GetItemsOfType(600)), IdList{});
    EXPECT_EQ(Ids(buffer.GetItemsOfTypeInGroup(4, 100)), (IdList{5, 12}));
}

TEST(ElemBuf, GroupChangeMovesTheItem) {
    TElementDataBuffer buffer;
    TElementData* item = MakeItem(100, 5, 1);
    buffer.AddItem(item);
    item->SetGroupId(2);
    // Changing the group sets state bit 0x40 until the item is added again, which clears the
    // state.
    EXPECT_EQ(item->GetState() & 0x40, 0x40);
    buffer.AddItem(item);
    EXPECT_EQ(item->GetState(), 0);
    EXPECT_EQ(Ids(buffer.GetItemsInGroup(1)), IdList{});
    EXPECT_EQ(Ids(buffer.GetItemsInGroup(2)), IdList{5});
}

TEST(ElemBuf, OneObjectPerIdAndTypeChangeMovesTypeList) {
    TElementDataBuffer buffer;
    TElementData* cached = MakeItem(100, 5);
    buffer.AddItem(cached);
    TElementData* copy = MakeItem(1300, 5);
    // The cached object takes over the copy's data; the copy stays the caller's.
    EXPECT_EQ(buffer.AddItem(copy), cached);
    EXPECT_EQ(buffer.FindItem(5), cached);
    EXPECT_EQ(cached->ItemType, 1300);
    // The type change moves id 5 from the type-100 list to the type-1300 list.
    EXPECT_EQ(Ids(buffer.GetItemsOfType(100)), IdList{});
    EXPECT_EQ(Ids(buffer.GetItemsOfType(1300)), IdList{5});
    copy->Release();
}

TEST(ElemBuf, RemovingALinkedItemClearsEveryLinkToIt) {
    TElementDataBuffer buffer;
    TElementData* a = MakeItem(100, 1);
    // Link sets the given linked ids: a links to 12, b to 7 and 12, and the road's kid 1 to 12.
    Link(*a, 12);
    TElementData* b = MakeItem(100, 2);
    Link(*b, 7, 12);
    TElementData* road = MakeParent(3, 2, -1);
    Link(*road->GetKid(1), 12);
    buffer.AddItem(a);
    buffer.AddItem(b);
    buffer.AddItem(road);
    buffer.AddItem(MakeItem(100, 12));
    EXPECT_TRUE(buffer.IsLinked(12));

    // Removing 12 with true clears each link to it and lists items 1 and 2, whose links were
    // cleared; the road is not listed, since only its kid linked.
    EXPECT_EQ(Ids(buffer.RemoveItem(12, true)), (IdList{1, 2}));
    EXPECT_EQ(buffer.FindItem(12), nullptr);
    EXPECT_EQ(a->GetAttributesInfo()->LinkedId1, 0);
    EXPECT_EQ(a->GetState(), 0x20);
    // Only the slot that held 12 is zeroed; b keeps its link to 7.
    EXPECT_EQ(b->GetAttributesInfo()->LinkedId1, 7);
    EXPECT_EQ(b->GetAttributesInfo()->LinkedId2, 0);
    // A kid loses the link without being marked.
    EXPECT_EQ(road->GetKid(1)->GetAttributesInfo()->LinkedId1, 0);
    EXPECT_EQ(road->GetState(), 0);
    EXPECT_FALSE(buffer.IsLinked(12));
    // Nobody links to item 1: nothing to list.
    EXPECT_EQ(Ids(buffer.RemoveItem(1, true)), IdList{});
}

TEST(ElemBuf, KidRangesAndKidLookup) {
    TElementDataBuffer buffer;
    // An empty buffer hands out -1 first, and each parent's range moves the next id down: 3 kids
    // from -1 give -4, then 2 more from -4 give -6.
    EXPECT_EQ(buffer.GetNextKidId(), -1);
    buffer.AddItem(MakeParent(10, 3, -1));
    EXPECT_EQ(buffer.GetNextKidId(), -4);
    TElementData* second = MakeParent(11, 2, -4);
    buffer.AddItem(second);
    EXPECT_EQ(buffer.GetNextKidId(), -6);
    ASSERT_NE(buffer.GetKidInfo(11), nullptr);
    EXPECT_EQ(buffer.GetKidInfo(11)->FirstKidId, -4);
    EXPECT_EQ(buffer.GetKidInfo(11)->KidCount, 2);
    // -5 is kid place 1 of the range -4..-5; -6 lies past every range, and 99 was never added.
    EXPECT_EQ(buffer.FindItem(-5), second->GetKid(1));
    EXPECT_EQ(buffer.FindItem(-2)->GetParent()->GetId(), 10);
    EXPECT_EQ(buffer.FindItem(-6), nullptr);
    EXPECT_EQ(buffer.FindItem(99), nullptr);
    // Removing a parent drops its kids from the lookup.
    buffer.RemoveItem(11, false)->Release();
    EXPECT_EQ(buffer.FindItem(-5), nullptr);
    EXPECT_EQ(buffer.GetKidInfo(11), nullptr);
}

// Adds in descending order, removals and re-adds, many enough to go through
// the cache's merging of ids that arrive out of order.
TEST(ElemBuf, ListsAndLookupsHoldOverOutOfOrderAddsAndRemovals) {
    TElementDataBuffer buffer;
    const std::int32_t kLast = 300;
    for (std::int32_t id = kLast; id >= 1; --id)
        buffer.AddItem(id == 150 ? MakeParent(id, 3, -1) : MakeItem(100 + id % 2, id, id % 3));
    // Every fourth id goes and every eighth comes back as type 102 in group 5, so 12 stays gone
    // while 16 returns.
    for (std::int32_t id = 4; id <= kLast; id += 4)
        buffer.RemoveItem(id, false)->Release();
    // Removed ids come back with another type and group.
    for (std::int32_t id = 8; id <= kLast; id += 8)
        buffer.AddItem(MakeItem(102, id, 5));
    IdList all, odd, inGroup1, readded, even1;
    for (std::int32_t id = 1; id <= kLast; ++id) {
        // Ids like 4 and 12 stay out; 8 and 16 count only among the re-added.
        const bool removed = id % 4 == 0 && id % 8 != 0;
        const bool back = id % 8 == 0;
        if (removed)
            continue;
        all.push_back(id);
        if (back) {
            readded.push_back(id);
            continue;
        }
        if (id % 2 == 1)
            odd.push_back(id);
        if (id % 3 == 1)
            inGroup1.push_back(id);
        // Group 1 of type 100 means id % 3 == 1 and an even id, such as 10 and 22; 4 and 28 were
        // removed.
        if (id % 3 == 1 && id % 2 == 0)
            even1.push_back(id);
    }
    EXPECT_EQ(buffer.Count(), static_cast<int>(all.size()));
    EXPECT_EQ(Ids(buffer.GetModelItems()), all);
    EXPECT_EQ(Ids(buffer.GetItemsOfType(101)), odd);
    EXPECT_EQ(Ids(buffer.GetItemsInGroup(1)), inGroup1);
    EXPECT_EQ(Ids(buffer.GetItemsInGroup(5)), readded);
    EXPECT_EQ(Ids(buffer.GetItemsOfType(102)), readded);
    EXPECT_EQ(Ids(buffer.GetItemsOfTypeInGroup(1, 100)), even1);
    for (std::int32_t id : {1, 8, 151, kLast - 1}) {
        ASSERT_NE(buffer.FindItem(id), nullptr);
        EXPECT_EQ(buffer.FindItem(id)->GetId(), id);
    }
    EXPECT_EQ(buffer.FindItem(4), nullptr);
    EXPECT_EQ(buffer.FindItem(-3)->GetParent()->GetId(), 150);

    // A parent removed and added again with other kids: the lookup follows.
    buffer.RemoveItem(150, false)->Release();
    EXPECT_EQ(buffer.FindItem(-2), nullptr);
    TElementData* parent = MakeParent(150, 2, -7);
    // The new kids are -7 and -8: -8 is found, and -2 from the old range is not.
    buffer.AddItem(parent);
    EXPECT_EQ(buffer.FindItem(-8), parent->GetKid(1));
    EXPECT_EQ(buffer.FindItem(-2), nullptr);
    ASSERT_NE(buffer.GetKidInfo(150), nullptr);
    EXPECT_EQ(buffer.GetKidInfo(150)->FirstKidId, -7);
}

TEST(MapsBuffer, ModelsAreMadeOnUseAndRemovedWhole) {
    morvane::TMapsBuffer maps;
    EXPECT_EQ(maps.GetModel(0), nullptr);
    maps.RemoveModel(4);
    // AddItem on model 4 makes that model; model 5 was never made and finds nothing.
    maps.AddItem(4, MakeItem(100, 1));
    EXPECT_NE(maps.FindItem(4, 1), nullptr);
    EXPECT_EQ(maps.FindItem(5, 1), nullptr);
    maps.RemoveModel(4);
    EXPECT_EQ(maps.FindItem(4, 1), nullptr);
    // After removal, model 4 answers -1 for its next kid id, as an unused model would.
    EXPECT_EQ(maps.GetNextKidId(4), -1);
}

} // namespace
