// The 5.1 database wrapper over the real 5.1 library: opening a model loads
// its items with progress, repairs overlapping kid ranges and asks about
// items far from the rest of the model.
#include "ProjectFixture.h"

#include <gtest/gtest.h>
#include <set>

namespace {

using clienttest::MakeItem;
using clienttest::MakeParent;
using clienttest::PlaceAt;
using morvane::TElementData;

using DbWrapperTest = clienttest::ClientProjectTest;

TEST_F(DbWrapperTest, EmptyModelOpensWithoutQuestions) {
    ASSERT_GT(mapId, 0);
    ASSERT_TRUE(wrapper->OpenModel(mapId));
    EXPECT_EQ(LoadingLog(),
              (std::vector<std::string>{"Restart Loading model... [1/2] 0", "End 7"}));
    EXPECT_TRUE(presenter.Shown().empty());
}

TEST_F(DbWrapperTest, OpenModelCachesEveryItemWithProgress) {
    StoreBeforeOpen({MakeItem(100, 0), MakeItem(100, 0), MakeParent(0, 2, -1)});
    ASSERT_TRUE(wrapper->OpenModel(mapId));
    EXPECT_EQ(LoadingLog(), (std::vector<std::string>{"Restart Loading model... [1/2] 3", "Step 0",
                                                      "Step 1", "Step 2", "End 7"}));
    morvane::TElementDataList* items = wrapper->GetElmTable()->GetModelItems(mapId);
    EXPECT_EQ(items->Count(), 3);
    items->Release();
    // The library stores kid slots without kids; the cache records the range.
    const morvane::TElementKidInfo* kids = morvane::MapsBuffer51().GetKidInfo(mapId, 3);
    ASSERT_NE(kids, nullptr);
    EXPECT_EQ(kids->FirstKidId, -1);
    EXPECT_EQ(kids->KidCount, 2);
    EXPECT_TRUE(wrapper->CloseModel(mapId));
    EXPECT_EQ(morvane::MapsBuffer51().GetKidInfo(mapId, 3), nullptr);
}

TEST_F(DbWrapperTest, OverlappingKidRangesAreRepairedOnce) {
    // Kids -3, -4 and -1, -2, -3 overlap; a third parent shares first kid id -3.
    StoreBeforeOpen({MakeParent(0, 2, -3), MakeParent(0, 3, -1), MakeParent(0, 1, -3)});
    presenter.Answer(0);
    ASSERT_TRUE(wrapper->OpenModel(mapId));
    ASSERT_EQ(presenter.Shown().size(), 1u);
    EXPECT_EQ(presenter.Shown()[0].Text, "Repaired corrupt items. Results have been deleted.");
    // Every kid id now belongs to one parent only.
    std::set<std::int32_t> kidIds;
    int kids = 0;
    morvane::TElementDataList* items = wrapper->GetElmTable()->GetModelItems(mapId);
    for (int i = 0; i < items->Count(); ++i) {
        TElementData* parent = morvane::ItemAt(*items, i);
        for (int k = 0; k < parent->KidCount(); ++k, ++kids)
            kidIds.insert(parent->GetFirstKidId() - k);
        // The library stored the new range.
        TElementData* stored = db->GetElmTable()->LoadItem(mapId, parent->GetId());
        EXPECT_EQ(stored->GetFirstKidId(), parent->GetFirstKidId());
        stored->Release();
    }
    items->Release();
    EXPECT_EQ(static_cast<int>(kidIds.size()), kids);
}

TEST_F(DbWrapperTest, FarItemsAreAskedAbout) {
    struct Case {
        const char* what;
        std::vector<int> answers;
        int asked;
        int left;
        bool warned;
    } cases[] = {
        // Yes deletes the first; the second, near the deleted one, is still
        // judged by the rest of the model and asked about: No keeps it.
        {"yes, no", {0, 1}, 2, 2, true},
        {"yes to all", {2}, 1, 1, false},
        // A kept far item widens the model, so the next one is near enough.
        {"no", {1}, 1, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TElementData* nearItem = MakeItem(600, 0);
        PlaceAt(*nearItem, 500, 500);
        TElementData* far1 = MakeItem(600, 0);
        PlaceAt(*far1, 6000000, 50);
        TElementData* far2 = MakeItem(600, 0);
        PlaceAt(*far2, 6000100, 50);
        StoreBeforeOpen({nearItem, far1, far2});
        presenter = plat::ui::TScriptedMessagePresenter();
        for (int answer : c.answers)
            presenter.Answer(answer);
        if (c.warned)
            presenter.Answer(0);
        ASSERT_TRUE(wrapper->OpenModel(mapId));
        ASSERT_EQ(presenter.Shown().size(), c.asked + (c.warned ? 1u : 0u));
        EXPECT_EQ(presenter.Shown()[0].Text,
                  "Point source - \"\" (x: 6000000.00 y: 50.00) is more than 5 000km from rest "
                  "of model. Delete this item?");
        if (c.warned) {
            EXPECT_EQ(presenter.Shown().back().Text,
                      "You have chosen not to remove problem items, this may cause instability");
        }
        EXPECT_EQ(db->GetElmTable()->GetItemCount(mapId), c.left);
        // Clear the model for the next case.
        morvane::TElementDataList* items = wrapper->GetElmTable()->GetModelItems(mapId);
        std::vector<std::int32_t> ids;
        for (int i = 0; i < items->Count(); ++i)
            ids.push_back(morvane::ItemAt(*items, i)->GetId());
        items->Release();
        for (std::int32_t id : ids)
            wrapper->GetElmTable()->DeleteItem(mapId, id);
        ASSERT_TRUE(wrapper->CloseModel(mapId));
    }
}

} // namespace
