// The 5.1 element-table wrapper over an in-test element table: which stored
// results a save makes invalid, kid ranges, deletion with link cleanup, and
// the hub's notifications.
#include "FakeTables.h"
#include "Items.h"
#include "morvane/DB_WRAP.h"
#include "morvane/ElemBuf.h"
#include "morvane/MainHub.h"
#include "morvane/ZTaElement.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using clienttest::MakeItem;
using clienttest::MakeParent;
using morvane::TElementData;
using TCallList = std::vector<std::string>;

// Model id used for every item cached or stored in these tests.
constexpr std::int32_t kMap = 40;

class ElmTableWrapperTest : public ::testing::Test {
protected:
    // Construction order matches the declaration order table_, changed_, wrapper_, so table_
    // exists before changed_ is pointed at it.
    ElmTableWrapperTest() : wrapper_(changed_) { changed_(&table_); }
    // Shared state is reset after each test: the wrapper's model element, the kMap entries in the
    // program-wide MapsBuffer51, and all ZTa elements.
    ~ElmTableWrapperTest() override {
        wrapper_.ReleaseModelElement();
        morvane::MapsBuffer51().RemoveModel(kMap);
        morvane::ReleaseAllZTaElements();
    }
    // Caches a stored copy of item and answers the cached object.
    TElementData* Stored(TElementData* item) {
        // The table keeps its own clone, so later state changes on the cached object do not alter
        // the stored copy. AddItem's answer is the object that later lookups return.
        table_.Stored[item->GetId()] = item->Clone();
        return morvane::MapsBuffer51().AddItem(kMap, item);
    }

    clienttest::TFakeElmTable table_;
    morvane::TElmTableChanged changed_;
    morvane::TElmTableWrapper wrapper_;
};

// Each case builds an item of the given type and id, sets its state bits, calls ClearItemResults,
// and compares the result-table calls recorded for it with the expected list in order.
TEST_F(ElmTableWrapperTest, ResultsAChangeMakesInvalid) {
    struct Case {
        const char* What;
        std::uint16_t Type;
        std::int32_t Id;
        std::uint8_t State;
        bool WithKids;
        TCallList Calls;
    } cases[] = {
        {"new source",
         600,
         0,
         0,
         false,
         {"ClearGroupResults", "DeleteSourceResults 0", "DeleteSourceTransmissions 0"}},
        {"unchanged source", 600, 5, 0, false, {}},
        {"source text", 600, 5, 0x01, false, {}},
        {"source group", 600, 5, 0x40, false, {"ClearGroupResults"}},
        {"source emission", 600, 5, 0x10, false, {"ClearGroupResults", "DeleteSourceResults 5"}},
        {"road geometry",
         1400,
         5,
         0x02,
         true,
         {"ClearGroupResults", "DeleteSourceResults 5", "DeleteSourceTransmissions 5",
          "DeleteSourceResults -1", "DeleteSourceTransmissions -1", "DeleteSourceResults -2",
          "DeleteSourceTransmissions -2"}},
        {"new receiver", 2000, 0, 0, false, {}},
        {"receiver text", 2000, 5, 0x01, true, {}},
        {"receiver group",
         2000,
         5,
         0x40,
         true,
         {"DeleteReceiverResults 5", "DeleteReceiverTransmissions 5", "DeleteReceiverResults -1",
          "DeleteReceiverTransmissions -1", "DeleteReceiverResults -2",
          "DeleteReceiverTransmissions -2"}},
        {"area geometry", 100, 5, 0x06, false, {"ClearResults", "ClearTransmissions"}},
        {"new area", 100, 0, 0, false, {"ClearResults", "ClearTransmissions"}},
        {"area group", 100, 5, 0x40, false, {}},
        {"height line", 3200, 5, 0x02, false, {"ClearResults", "ClearTransmissions"}},
        {"reference", 1800, 5, 0x02, false, {}},
        {"deleted receiver",
         2000,
         5,
         0xFF,
         false,
         {"DeleteReceiverResults 5", "DeleteReceiverTransmissions 5"}},
        {"kid", 2800, -3, 0x02, false, {}},
    };
    for (const Case& c : cases) {
        // Parents get two kids with ids -1 and -2. Kids are type 2800 under type 1400 and type
        // 2100 otherwise, which is why the 1400 case also expects deletes for -1 and -2.
        TElementData* item = c.WithKids
                                 ? MakeParent(c.Id, 2, -1, c.Type, c.Type == 1400 ? 2800 : 2100)
                                 : MakeItem(c.Type, c.Id);
        // Only positive ids are cached and stored. New items (id 0) and the kid (-3) stay
        // uncached, so the test releases them itself at the end of the case.
        if (c.Id > 0)
            item = Stored(item);
        item->SetState(c.State);
        // Cleared so that each case compares only its own calls.
        table_.Results.Calls.clear();
        wrapper_.ClearItemResults(kMap, item);
        EXPECT_EQ(table_.Results.Calls, c.Calls) << c.What;
        if (c.Id <= 0)
            item->Release();
        // The model's cache is emptied so the next case starts without this item.
        morvane::MapsBuffer51().RemoveModel(kMap);
    }
}

TEST_F(ElmTableWrapperTest, SavingANewItemStoresAndCachesIt) {
    TElementData* item = MakeItem(600, 0);
    // The fake table hands out 100 as its first id. The save writes that id back into the item,
    // resets its state to 0 and caches it under 100.
    const std::int32_t id = wrapper_.SaveItem(kMap, item);
    EXPECT_EQ(id, 100);
    EXPECT_EQ(item->GetId(), 100);
    EXPECT_EQ(item->GetState(), 0);
    EXPECT_EQ(morvane::MapsBuffer51().FindItem(kMap, 100), item);
    // Unchanged: nothing is written.
    table_.Results.Calls.clear();
    // With state 0 the second save writes nothing, so Saves still holds only the first save of
    // 100.
    EXPECT_EQ(wrapper_.SaveItem(kMap, item), 100);
    EXPECT_EQ(table_.Saves, std::vector<std::int32_t>{100});
    EXPECT_TRUE(table_.Results.Calls.empty());
}

// An item new to a model its caller made is stored, cached and given its
// kid range as any new item, with no results deleted: the model has none.
TEST_F(ElmTableWrapperTest, AnItemOfANewModelIsStoredWithoutClearingResults) {
    // A new parent with two kids and no first kid id takes the model's first kid range: -1 and -2.
    TElementData* parent = MakeParent(0, 2, 0);
    EXPECT_EQ(wrapper_.SaveItemOfNewModel(kMap, parent), parent);
    EXPECT_EQ(parent->GetId(), 100);
    EXPECT_EQ(parent->GetFirstKidId(), -1);
    EXPECT_EQ(parent->GetKid(1)->GetId(), -2);
    EXPECT_EQ(parent->GetState(), 0);
    EXPECT_EQ(morvane::MapsBuffer51().FindItem(kMap, 100), parent);
    EXPECT_EQ(table_.Saves, std::vector<std::int32_t>{100});
    EXPECT_TRUE(table_.Results.Calls.empty());
}

// Only a container takes a kid range: an item without kid slots that is
// marked for renumbering is stored with the mark gone and no range noted,
// while a container without kids still takes the next first kid id.
TEST_F(ElmTableWrapperTest, OnlyContainersTakeAKidRange) {
    // The item has no kid slots, so saving clears both marks to state 0, notes no kid info, and
    // leaves the model's next kid id at -1.
    TElementData* single = MakeItem(600, 0);
    single->SetState(morvane::isKidIdsToRenumber | morvane::isElmInfo);
    EXPECT_EQ(wrapper_.SaveItemOfNewModel(kMap, single), single);
    EXPECT_EQ(single->GetState(), 0);
    EXPECT_EQ(morvane::MapsBuffer51().GetKidInfo(kMap, single->GetId()), nullptr);
    EXPECT_EQ(morvane::MapsBuffer51().GetNextKidId(kMap), -1);

    // A container with no kids takes first kid id -1 but does not advance the next id, so the
    // two-kid parent after it also starts at -1, and the next id becomes -3.
    TElementData* empty = MakeParent(0, 0, 0);
    wrapper_.SaveItemOfNewModel(kMap, empty);
    EXPECT_EQ(empty->GetFirstKidId(), -1);
    TElementData* parent = MakeParent(0, 2, 0);
    wrapper_.SaveItemOfNewModel(kMap, parent);
    EXPECT_EQ(parent->GetFirstKidId(), -1);
    EXPECT_EQ(parent->GetKid(1)->GetId(), -2);
    EXPECT_EQ(morvane::MapsBuffer51().GetNextKidId(kMap), -3);
}

// Ranges are handed out downward. The first parent takes -1..-3 and the next id becomes -4. The
// second then takes -4..-5, and the next id becomes -6.
TEST_F(ElmTableWrapperTest, NewParentsGetFreeKidRanges) {
    TElementData* first = MakeParent(0, 3, 0);
    wrapper_.SaveItem(kMap, first);
    EXPECT_EQ(first->GetFirstKidId(), -1);
    EXPECT_EQ(first->GetKid(2)->GetId(), -3);
    EXPECT_EQ(morvane::MapsBuffer51().GetNextKidId(kMap), -4);
    TElementData* second = MakeParent(0, 2, 0);
    wrapper_.SaveItem(kMap, second);
    EXPECT_EQ(second->GetFirstKidId(), -4);
    EXPECT_EQ(second->GetKid(1)->GetId(), -5);
    EXPECT_EQ(wrapper_.LoadItem(kMap, -5), second->GetKid(1));

    // A stored parent keeps its range unless it grows.
    first->SetState(0x02);
    wrapper_.SaveItem(kMap, first);
    EXPECT_EQ(first->GetFirstKidId(), -1);
    // The parent grows to four kids, which no longer fit -1..-3, so the 0x80 save gives it a fresh
    // range from the next id: -6, -7, -8 and -9.
    first->CreateKids(4, 2800, false);
    first->SetState(0x80);
    wrapper_.SaveItem(kMap, first);
    EXPECT_EQ(first->GetFirstKidId(), -6);
    EXPECT_EQ(first->GetKid(3)->GetId(), -9);
}

TEST_F(ElmTableWrapperTest, LoadReadsOnceAndNeverAsksForKidsOrIdZero) {
    // Only the table's clone of 7 remains after the original is released, so any cached copy must
    // come from a load.
    TElementData* road = MakeParent(7, 2, -1);
    table_.Stored[7] = road->Clone();
    road->Release();
    EXPECT_EQ(wrapper_.LoadItem(kMap, 0), nullptr);
    EXPECT_EQ(wrapper_.LoadItem(0, 7), nullptr);
    // Kid -1 is not cached yet and kids are never asked of the table, so this answers null without
    // a load.
    EXPECT_EQ(wrapper_.LoadItem(kMap, -1), nullptr);
    EXPECT_EQ(table_.Loads, 0);
    TElementData* loaded = wrapper_.LoadItem(kMap, 7);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(wrapper_.LoadItem(kMap, 7), loaded);
    // After the parent is loaded, kid -2 is answered from its second kid.
    EXPECT_EQ(wrapper_.LoadItem(kMap, -2), loaded->GetKid(1));
    // Loads stays at one, so the missing id 8 never reaches the table's LoadItem, and neither does
    // the repeated request for 7.
    EXPECT_EQ(wrapper_.LoadItem(kMap, 8), nullptr);
    EXPECT_EQ(table_.Loads, 1);
    // Reading an item takes the model's application element.
    EXPECT_EQ(morvane::ZTaElementCount(), 1);
}

// Items 1 and 2 link to 12 and item 3 does not. Deleting 12 saves 1 and 2 with the link cleared to
// 0, leaves 3 unsaved, drops 12 from the cache, and resets a's state to 0.
TEST_F(ElmTableWrapperTest, DeletingAnItemStoresTheItemsThatLinkedToIt) {
    TElementData* a = MakeItem(100, 1);
    clienttest::Link(*a, 12);
    Stored(a);
    TElementData* b = MakeItem(100, 2);
    clienttest::Link(*b, 12);
    Stored(b);
    Stored(MakeItem(2000, 12));
    Stored(MakeItem(100, 3));
    wrapper_.DeleteItem(kMap, 12);
    EXPECT_EQ(table_.Deletes, std::vector<std::int32_t>{12});
    EXPECT_EQ(table_.Saves, (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(table_.Stored[1]->GetAttributesInfo()->LinkedId1, 0);
    EXPECT_EQ(morvane::MapsBuffer51().FindItem(kMap, 12), nullptr);
    EXPECT_EQ(a->GetState(), 0);
    // Deleting id 0 reaches nothing: Deletes still has one entry.
    wrapper_.DeleteItem(kMap, 0);
    EXPECT_EQ(table_.Deletes.size(), 1u);
}

TEST_F(ElmTableWrapperTest, ActiveModelHearsOfSavesAndDeletions) {
    TCallList heard;
    std::unique_ptr<morvane::THubMethod> changedHandler(morvane::MainComHub().RegisterList(
        morvane::THubList::ItemChanged, [&](morvane::THubArgs&) { heard.push_back("changed"); }));
    std::unique_ptr<morvane::THubMethod> deleting(morvane::MainComHub().RegisterList(
        morvane::THubList::ItemDeleting, [&](morvane::THubArgs& args) {
            heard.push_back("deleting " + std::to_string(args.Item->GetId()));
        }));
    // Before kMap is the active model, saves notify no handler.
    wrapper_.SaveItem(kMap, MakeItem(100, 0));
    EXPECT_TRUE(heard.empty());
    morvane::MainComHub().NotifyActiveModelChanged(kMap);
    EXPECT_EQ(wrapper_.ActiveModelId(), kMap);
    wrapper_.SaveItem(kMap, MakeItem(100, 0));
    wrapper_.DeleteItem(kMap, 100);
    EXPECT_EQ(heard, (TCallList{"changed", "deleting 100"}));
    // The active model is reset to 0 so later tests do not see kMap as active.
    morvane::MainComHub().NotifyActiveModelChanged(0);
}

} // namespace
