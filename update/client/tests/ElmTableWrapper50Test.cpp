// The 5.0 element-table wrapper over an in-test element table: a model's
// elements loaded with progress, kids through their parents, ids 0 never
// asked of the library.
#include "FakeTables50.h"
#include "contracts/program/StatusLineIntf.h"
#include "morvane/DB_WRAP50.h"
#include "morvane/ElemBuf50.h"
#include <RecordingStatusLine.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Model id under which every element in these tests is stored; the fixture's destructor removes it
// from the program-wide MapsBuffer50, so cached elements do not carry over into the next test.
constexpr std::int32_t kModel = 12;

class ElmTableWrapper50Test : public ::testing::Test {
protected:
    // Members are built in declaration order (table_, changed_, wrapper_), so table_ already
    // exists when the body hands its address to changed_ after the wrapper has been built over
    // changed_.
    ElmTableWrapper50Test() : wrapper_(changed_) { changed_(&table_); }
    ~ElmTableWrapper50Test() override { morvane::v50::MapsBuffer50().RemoveModel(kModel); }

    // With kids > 0 a parent is stored whose kids count down from firstKid. For example, Store(4,
    // 3, -1) gives kids -1, -2 and -3, each pointing back to the element. The map takes the
    // element, and the fake table's destructor releases it.
    void Store(std::int32_t id, int kids = 0, std::int32_t firstKid = 0) {
        db50::TElementData* element = kids
                                          ? static_cast<db50::TElementData*>(
                                                new db50::TParentElementData(1400, kModel, id, 258))
                                          : new db50::TSingleElementData(1300, kModel, id, 258);
        element->SetFirstKidId(firstKid);
        for (int k = 0; k < kids; ++k)
            element->SetKid(k, new db50::TKidElementData(2800, firstKid - k, element));
        table_.Stored[id] = element;
    }

    db50::clienttest::TFakeElmTable50 table_;
    morvane::v50::TElmTableChanged changed_;
    morvane::v50::TElmTableWrapper wrapper_;
};

// With 500 stored elements the status line gets one step per element, and its log holds one
// opening entry, the 500 steps and one closing entry: 502 in all.
TEST_F(ElmTableWrapper50Test, ModelElementsLoadWithProgress) {
    constexpr int kCount = 500;
    for (int id = 1; id <= kCount; ++id)
        Store(id);
    // The 3 passed here reappears in the closing log entry "End 3".
    TRecordingStatusLine50 status(0, 3);
    morvane::v50::LoadModelElements(wrapper_, status, kModel);
    ASSERT_EQ(status.Steps.size(), static_cast<std::size_t>(kCount));
    ASSERT_EQ(status.Log.size(), kCount + 2u) << "one progress and its steps";
    EXPECT_EQ(status.Log.front(), "Restart Ophalen model items... 500 busy");
    EXPECT_EQ(status.Log.back(), "End 3");
    EXPECT_EQ(status.Steps.front().Position, 1);
    EXPECT_EQ(status.Steps.back().Position, kCount);
    // The topology walk must be ended exactly once after the read.
    EXPECT_EQ(table_.Top.Ended, 1);
    morvane::v50::TElementData50List* items = wrapper_.GetModelItems(kModel);
    EXPECT_EQ(items->Count(), kCount);
    // The list answered by GetModelItems is released by the caller.
    items->Release();
    // Cached elements are not read again.
    wrapper_.LoadElement(kModel, 7);
    // The count stays at 500, so element 7 came from the buffer without a table load.
    EXPECT_EQ(table_.Loads, kCount);
    morvane::v50::MapsBuffer50().RemoveModel(kModel);
    EXPECT_EQ(morvane::v50::MapsBuffer50().FindItem(kModel, 7), nullptr);
}

TEST_F(ElmTableWrapper50Test, AKidIdLoadsItsParent) {
    // Kid -3 falls in parent 4's range: first kid -1 >= -3 and -1 - (-3) = 2 < 3 kids. The parent
    // is therefore the one loaded element, and the kid is answered from it.
    Store(4, 3, -1);
    db50::TElementData* kid = wrapper_.LoadElement(kModel, -3);
    ASSERT_NE(kid, nullptr);
    EXPECT_EQ(kid->GetId(), -3);
    EXPECT_EQ(kid->GetParent()->GetId(), 4);
    EXPECT_EQ(morvane::v50::MapsBuffer50().FindItem(kModel, 4), kid->GetParent());
    EXPECT_EQ(table_.Loads, 1);
    // A kid the parent does not have: the parent is read again, its copy
    // given up, and nothing is answered.
    EXPECT_EQ(wrapper_.LoadElement(kModel, -9), nullptr);
}

TEST_F(ElmTableWrapper50Test, IdsZeroAnswerNothingWithoutTheLibrary) {
    Store(5);
    EXPECT_EQ(wrapper_.LoadElement(kModel, 0), nullptr);
    // A zero element id or a zero model id both answer null before any table load, which is why
    // Loads is still 0 afterwards.
    EXPECT_EQ(wrapper_.LoadElement(0, 5), nullptr);
    EXPECT_EQ(table_.Loads, 0);
    // An unstored id does reach the table: one load, answering null.
    EXPECT_EQ(wrapper_.LoadElement(kModel, 6), nullptr);
    EXPECT_EQ(table_.Loads, 1);
}

} // namespace
