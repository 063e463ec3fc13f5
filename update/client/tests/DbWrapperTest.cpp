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
    ASSERT_GT(mapId_, 0);
    ASSERT_TRUE(wrapper_->OpenModel(mapId_));
    EXPECT_EQ(LoadingLog(),
              (std::vector<std::string>{"Restart Loading model... [1/2] 0 busy", "End 7"}));
    EXPECT_TRUE(presenter_.Shown().empty());
}

TEST_F(DbWrapperTest, OpenModelCachesEveryItemWithProgress) {
    StoreBeforeOpen({MakeItem(100, 0), MakeItem(100, 0), MakeParent(0, 2, -1)});
    ASSERT_TRUE(wrapper_->OpenModel(mapId_));
    EXPECT_EQ(LoadingLog(), (std::vector<std::string>{"Restart Loading model... [1/2] 3 busy",
                                                      "Step 0", "Step 1", "Step 2", "End 7"}));
    morvane::TElementDataList* items = wrapper_->GetElmTable()->GetModelItems(mapId_);
    EXPECT_EQ(items->Count(), 3);
    items->Release();
    // The library stores kid slots without kids; the cache records the range.
    const morvane::TElementKidInfo* kids = morvane::MapsBuffer51().GetKidInfo(mapId_, 3);
    ASSERT_NE(kids, nullptr);
    EXPECT_EQ(kids->FirstKidId, -1);
    EXPECT_EQ(kids->KidCount, 2);
    EXPECT_TRUE(wrapper_->CloseModel(mapId_));
    EXPECT_EQ(morvane::MapsBuffer51().GetKidInfo(mapId_, 3), nullptr);
}

TEST_F(DbWrapperTest, OverlappingKidRangesAreRepairedOnce) {
    // Kids -3, -4 and -1, -2, -3 overlap; a third parent shares first kid id -3.
    StoreBeforeOpen({MakeParent(0, 2, -3), MakeParent(0, 3, -1), MakeParent(0, 1, -3)});
    presenter_.Answer(0);
    ASSERT_TRUE(wrapper_->OpenModel(mapId_));
    ASSERT_EQ(presenter_.Shown().size(), 1u);
    EXPECT_EQ(presenter_.Shown()[0].Text, "Repaired corrupt items. Results have been deleted.");
    // Every kid id now belongs to one parent only.
    std::set<std::int32_t> kidIds;
    int kids = 0;
    morvane::TElementDataList* items = wrapper_->GetElmTable()->GetModelItems(mapId_);
    for (int i = 0; i < items->Count(); ++i) {
        TElementData* parent = morvane::ItemAt(*items, i);
        for (int k = 0; k < parent->KidCount(); ++k, ++kids)
            kidIds.insert(parent->GetFirstKidId() - k);
        // The library stored the new range.
        TElementData* stored = db_->GetElmTable()->LoadItem(mapId_, parent->GetId());
        EXPECT_EQ(stored->GetFirstKidId(), parent->GetFirstKidId());
        stored->Release();
    }
    items->Release();
    EXPECT_EQ(static_cast<int>(kidIds.size()), kids);
}

TEST_F(DbWrapperTest, FarItemsAreAskedAbout) {
    struct Case {
        const char* What;
        std::vector<int> Answers;
        int Asked;
        int Left;
        bool Warned;
    } cases[] = {
        // Yes deletes the first; the second, near the deleted one, is still
        // judged by the rest of the model and asked about: No keeps it.
        {"yes, no", {0, 1}, 2, 2, true},
        {"yes to all", {2}, 1, 1, false},
        // A kept far item widens the model, so the next one is near enough.
        {"no", {1}, 1, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TElementData* nearItem = MakeItem(600, 0);
        PlaceAt(*nearItem, 500, 500);
        TElementData* far1 = MakeItem(600, 0);
        PlaceAt(*far1, 6000000, 50);
        TElementData* far2 = MakeItem(600, 0);
        PlaceAt(*far2, 6000100, 50);
        StoreBeforeOpen({nearItem, far1, far2});
        presenter_ = plat::ui::TScriptedMessagePresenter();
        for (int answer : c.Answers)
            presenter_.Answer(answer);
        if (c.Warned)
            presenter_.Answer(0);
        ASSERT_TRUE(wrapper_->OpenModel(mapId_));
        ASSERT_EQ(presenter_.Shown().size(), c.Asked + (c.Warned ? 1u : 0u));
        EXPECT_EQ(presenter_.Shown()[0].Text,
                  "Point source - \"\" (x: 6000000.00 y: 50.00) is more than 5 000km from rest "
                  "of model. Delete this item?");
        if (c.Warned) {
            EXPECT_EQ(presenter_.Shown().back().Text,
                      "You have chosen not to remove problem items, this may cause instability");
        }
        EXPECT_EQ(db_->GetElmTable()->GetItemCount(mapId_), c.Left);
        // Clear the model for the next case.
        morvane::TElementDataList* items = wrapper_->GetElmTable()->GetModelItems(mapId_);
        std::vector<std::int32_t> ids;
        for (int i = 0; i < items->Count(); ++i)
            ids.push_back(morvane::ItemAt(*items, i)->GetId());
        items->Release();
        for (std::int32_t id : ids)
            wrapper_->GetElmTable()->DeleteItem(mapId_, id);
        ASSERT_TRUE(wrapper_->CloseModel(mapId_));
    }
}

} // namespace
