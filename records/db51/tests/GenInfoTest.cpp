/*
 * Checks the db51 record types: the default values of a new emission record, and how Assign copies
 * attribute info, including the optional emission part and the reset on null. It also covers the
 * ten-character limit on short names, Clone against Assign for group and control records, and a
 * control value list keyed by id that is queried by category and group.
 */
#include "contracts/db51/GenInfo.h"

#include "qarn/ReleasePtr.h"

#include <gtest/gtest.h>

using namespace db51;

TEST(GenInfoTest, NewEmissionRecordMarksValuesAsMissing) {
    TEmissionAttrInfo emission;
    for (int i = 0; i < TEmissionAttrInfo::kValueCount; ++i) {
        // Only slots 54 through 58 are expected to start at zero; every other slot starts at
        // kNoLevel.
        const bool middle = i >= 54 && i < 59;
        EXPECT_EQ(emission.Values[i], middle ? 0 : kNoLevel) << i;
    }
}

TEST(GenInfoTest, AttributesAssign) {
    TAttributesInfo source;
    source.SetDataSize(3);
    source.Data()[2] = 9;
    source.LinkedId1 = 4;
    source.LinkedId3 = -6;

    TAttributesInfo target;
    // GetEmissionAttrInfo creates the emission part on demand, so the target holds one before the
    // first Assign, and Assign from a source without one must drop it.
    target.GetEmissionAttrInfo()->Values[0] = 100;
    target.Assign(&source);
    EXPECT_FALSE(target.HasEmissionAttrInfo());
    ASSERT_EQ(target.DataSize(), 3);
    EXPECT_EQ(target.Data()[2], 9);
    EXPECT_EQ(target.LinkedId3, -6);

    source.GetEmissionAttrInfo()->Values[64] = 55;
    target.Assign(&source);
    ASSERT_TRUE(target.HasEmissionAttrInfo());
    EXPECT_EQ(target.GetEmissionAttrInfo()->Values[64], 55);
    // The target gets its own emission object, not the source's pointer.
    EXPECT_NE(target.GetEmissionAttrInfo(), source.GetEmissionAttrInfo());

    // Assign with null is not a no-op: it resets data, emission part and linked ids to their empty
    // values.
    target.Assign(nullptr);
    EXPECT_EQ(target.DataSize(), 0);
    EXPECT_EQ(target.Data(), nullptr);
    EXPECT_FALSE(target.HasEmissionAttrInfo());
    EXPECT_EQ(target.LinkedId1, 0);
    EXPECT_EQ(target.LinkedId3, 0);
}

TEST(GenInfoTest, ShortNameKeepsTenCharacters) {
    TElmInfo info;
    info.SetShortName("ABCDEFGHIJKL");
    // Twelve characters go in and only the first ten are kept, and Assign carries the cut name as
    // is.
    EXPECT_EQ(info.ShortName(), "ABCDEFGHIJ");
    TElmInfo copy;
    copy.Assign(&info);
    EXPECT_EQ(copy.ShortName(), "ABCDEFGHIJ");
}

TEST(GenInfoTest, GroupCloneCopiesEverything) {
    TGroupInfo group;
    group.GroupId = 5;
    group.ParentId = 2;
    group.Name = "roads";
    group.D3 = 7;
    group.TotalD4 = 9;
    group.MemoLines().Add("note");
    auto copy = qarn::Adopt(group.Clone());
    EXPECT_EQ(copy->GroupId, 5);
    EXPECT_EQ(copy->ParentId, 2);
    EXPECT_EQ(copy->Name, "roads");
    EXPECT_EQ(copy->D3, 7);
    EXPECT_EQ(copy->TotalD4, 9);
    ASSERT_EQ(copy->MemoLines().Count(), 1);
    // The clone's memo lines live in a list of their own, not the group's.
    EXPECT_NE(&copy->MemoLines(), &group.MemoLines());
}

TEST(GenInfoTest, ControlInfoCloneKeepsIdAssignDoesNot) {
    TControlInfo source;
    source.SetId(12);
    source.SetCategoryId(3);
    source.GroupId = 8;
    source.Levels[4] = 6500;
    source.SixthValue = 2;
    source.DescriptionLines().Add("text");

    auto clone = qarn::Adopt(source.Clone());
    EXPECT_EQ(clone->Id, 12);
    EXPECT_EQ(clone->Levels[4], 6500);
    EXPECT_EQ(clone->SixthValue, 2);

    TControlInfo target;
    target.SetId(99);
    // Assign copies content but keeps the target's own id 99, whereas Clone above kept the source
    // id 12.
    target.Assign(&source);
    EXPECT_EQ(target.Id, 99);
    EXPECT_EQ(target.CategoryId, 3);
    EXPECT_EQ(target.Levels[0], kNoLevel);
    EXPECT_EQ(target.DescriptionLines().Get(0), "text");
}

namespace {

// Builds a heap record for a list that owns its items and frees them.
TControlInfo* Control(std::int32_t id, std::int32_t category, std::int32_t group) {
    auto* info = new TControlInfo;
    info->SetId(id);
    info->SetCategoryId(category);
    info->GroupId = group;
    return info;
}

} // namespace

TEST(GenInfoTest, ControlValuesByCategoryAndGroup) {
    // True makes the list own the records, so replaced and deleted ones are freed by it.
    TControlInfoList values(true);
    values.Add(Control(30, 7, 1));
    values.Add(Control(10, 7, 1));
    values.Add(Control(20, 3, 1));
    values.Add(Control(40, 3, 2));
    // A second record under a present id replaces (and frees) the first.
    values.Add(Control(40, 5, 2));
    ASSERT_EQ(values.Count(), 4);
    // The replacement stays at index 3, so id 40 keeps its place among ids 10, 20 and 30.
    EXPECT_EQ(values.GetItem(3)->CategoryId, 5);

    qarn::TLongIntListCom categories;
    TModelControlData data(categories, values);
    auto ids = qarn::Adopt(data.CategoryIdsOfGroup(1));
    // Each category of group 1 appears once, in list order: 7 (ids 10 and 30), then 3 (id 20);
    // each line ends in CRLF.
    EXPECT_EQ(ids->GetTextStr(), "7\r\n3\r\n");

    auto both = qarn::Adopt(data.ControlValuesOfCategoryAndGroup(7, 1));
    ASSERT_EQ(both->Count(), 2);
    // Id 10 comes before id 30 even though it was added later.
    EXPECT_EQ(both->GetItem(0)->Id, 10);
    // The filtered list only refers to the records, so freeing it leaves all four in values, as
    // the count below shows.
    EXPECT_FALSE(both->OwnsItems());
    both.reset();
    EXPECT_EQ(data.ControlValueCount(), 4);

    // Delete takes an id; id 11 is not present and changes nothing.
    values.Delete(10);
    values.Delete(11);
    EXPECT_EQ(values.Count(), 3);
    EXPECT_EQ(values.IndexOf(10), -1);
}
