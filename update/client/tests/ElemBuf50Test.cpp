// The 5.0 element cache: elements in id order, kids found through their
// parents' ranges, one object per id.
#include "morvane/ElemBuf50.h"

#include "contracts/db50/ElemData.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using morvane::v50::TMapsBuffer;

// Model id that every element in these tests belongs to.
constexpr std::int32_t kModel = 9;

db50::TElementData* Element(std::int32_t id, std::uint16_t type = 1300) {
    return new db50::TSingleElementData(type, kModel, id, 258);
}

// Kid k gets id firstKid - k, so Parent(5, -1, 3) holds kids -1, -2 and -3.
db50::TElementData* Parent(std::int32_t id, std::int32_t firstKid, int kids) {
    db50::TElementData* parent = new db50::TParentElementData(1400, kModel, id, 258);
    parent->SetFirstKidId(firstKid);
    for (int k = 0; k < kids; ++k)
        parent->SetKid(k, new db50::TKidElementData(2800, firstKid - k, parent));
    return parent;
}

TEST(ElemBuf50, ElementsInIdOrderAndModelsOnUse) {
    TMapsBuffer maps;
    // An unknown model gives null for both lookups, and removing a model is allowed before any
    // item exists.
    EXPECT_EQ(maps.GetModel(0), nullptr);
    EXPECT_EQ(maps.GetModelItems(0), nullptr);
    maps.RemoveModel(kModel);
    // Added as 7, 3, 12 and listed as 3, 7, 12.
    for (std::int32_t id : {7, 3, 12})
        maps.AddItem(Element(id));
    morvane::v50::TElementData50List* items = maps.GetModelItems(kModel);
    std::vector<std::int32_t> ids;
    for (int i = 0; i < items->Count(); ++i)
        ids.push_back(items->GetItem(i)->GetId());
    items->Release();
    EXPECT_EQ(ids, (std::vector<std::int32_t>{3, 7, 12}));
    maps.RemoveModel(kModel);
    EXPECT_EQ(maps.FindItem(kModel, 3), nullptr);
}

TEST(ElemBuf50, KidsAreFoundThroughTheirParent) {
    TMapsBuffer maps;
    db50::TElementData* parent = Parent(5, -1, 3);
    maps.AddItem(parent);
    // Kid place 1 of the range -1..-3 holds id -2; -4 lies past that range, and 6 was never added.
    EXPECT_EQ(maps.FindItem(kModel, -2), parent->GetKid(1));
    EXPECT_EQ(maps.FindItem(kModel, -4), nullptr);
    EXPECT_EQ(maps.FindItem(kModel, 6), nullptr);
    // A later parent's range is looked up too.
    db50::TElementData* second = Parent(8, -4, 2);
    // The second parent's kids are -4 and -5, so -5 sits in its kid place 1.
    maps.AddItem(second);
    EXPECT_EQ(maps.FindItem(kModel, -5), second->GetKid(1));
}

TEST(ElemBuf50, ElementsAddedOutOfOrderAreListedAndFound) {
    TMapsBuffer maps;
    std::vector<std::int32_t> expected;
    for (std::int32_t id = 1; id <= 200; ++id)
        expected.push_back(id);
    for (auto it = expected.rbegin(); it != expected.rend(); ++it)
        maps.AddItem(*it == 100 ? Parent(100, -1, 2) : Element(*it));
    morvane::v50::TElementData50List* items = maps.GetModelItems(kModel);
    std::vector<std::int32_t> ids;
    for (int i = 0; i < items->Count(); ++i)
        ids.push_back(items->GetItem(i)->GetId());
    items->Release();
    EXPECT_EQ(ids, expected);
    for (std::int32_t id : {1, 57, 200})
        EXPECT_EQ(maps.FindItem(kModel, id)->GetId(), id);
    EXPECT_EQ(maps.FindItem(kModel, -2)->GetId(), -2);
    // A copy of the parent with other kids: its kids are the ones found.
    db50::TElementData* copy = Parent(100, -5, 1);
    // AddItem answers the cached object, which now holds the copy's kid -5 in place of -1 and -2;
    // the copy stays the test's to release.
    db50::TElementData* cached = maps.AddItem(copy);
    copy->Release();
    EXPECT_EQ(maps.FindItem(kModel, -2), nullptr);
    EXPECT_EQ(maps.FindItem(kModel, -5), cached->GetKid(0));
}

TEST(ElemBuf50, ACopyOfACachedElementIsTakenOverNotKept) {
    TMapsBuffer maps;
    db50::TElementData* cached = Element(4);
    maps.AddItem(cached);
    // The copy differs in type (100) and carries state 0x02; the cached object takes the type
    // while its state stays 0.
    db50::TElementData* copy = Element(4, 100);
    copy->SetState(0x02);
    EXPECT_EQ(maps.AddItem(copy), cached);
    EXPECT_EQ(cached->ItemType, 100);
    EXPECT_EQ(cached->GetState(), 0);
    copy->Release();
}

// A removed parent takes its kids with it: a kid looked up after it is not
// found, through a kid index built before the removal or after it.
TEST(ElemBuf50, ARemovedElementGoesWithItsKids) {
    TMapsBuffer maps;
    maps.AddItem(Parent(5, -1, 2));
    db50::TElementData* other = Parent(8, -3, 1);
    maps.AddItem(other);
    maps.AddItem(Element(9));
    // Looking up a kid first makes the removals below run against a built kid index.
    ASSERT_NE(maps.FindItem(kModel, -2), nullptr); // the kid index is built

    EXPECT_TRUE(maps.RemoveItem(kModel, 5));
    // A second removal of the same id, or a removal from model 0, reports false.
    EXPECT_FALSE(maps.RemoveItem(kModel, 5));
    EXPECT_FALSE(maps.RemoveItem(0, 9));
    EXPECT_TRUE(maps.RemoveItem(kModel, 9));
    for (std::int32_t id : {5, -1, -2, 9})
        EXPECT_EQ(maps.FindItem(kModel, id), nullptr) << id;
    // Parent 8's kid -3 survives the removal of parent 5 and its kids -1 and -2.
    EXPECT_EQ(maps.FindItem(kModel, -3), other->GetKid(0));
    morvane::v50::TElementData50List* items = maps.GetModelItems(kModel);
    ASSERT_EQ(items->Count(), 1);
    EXPECT_EQ(items->GetItem(0), other);
    items->Release();
}

} // namespace
