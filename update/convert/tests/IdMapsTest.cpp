#include <gtest/gtest.h>
#include <morvane/IdMaps.h>

using namespace morvane;

namespace {

TEST(IdMaps, TranslatesKnownIdsAndAnswersZeroOtherwise) {
    qarn::TLongIntListCom Map;
    ResetIdMap(Map);
    // Pairs arrive in any order; the map stays sorted for binary search.
    AddIdPair(Map, 30, 3);
    AddIdPair(Map, 10, 1);
    AddIdPair(Map, 20, 2);
    AddIdPair(Map, 10, 99); // a second pair for an old id keeps the first
    EXPECT_TRUE(Map.Sorted());
    EXPECT_EQ(TranslateId(Map, 10), 1);
    EXPECT_EQ(TranslateId(Map, 20), 2);
    EXPECT_EQ(TranslateId(Map, 30), 3);
    EXPECT_EQ(TranslateId(Map, 0), 0);
    EXPECT_EQ(TranslateId(Map, 25), 0);
    EXPECT_TRUE(HasId(Map, 30));
    EXPECT_FALSE(HasId(Map, 31));

    ResetIdMap(Map);
    EXPECT_EQ(TranslateId(Map, 10), 0);
}

TEST(IdMaps, NewIdIsReusedOnlyForAnItemOfTheSameType) {
    qarn::TLongIntListCom Types;
    ResetIdMap(Types);
    EXPECT_TRUE(CheckItemType(Types, 7, 200)) << "an id no item has yet is free";
    AddIdPair(Types, 7, 200);
    EXPECT_TRUE(CheckItemType(Types, 7, 200));
    EXPECT_FALSE(CheckItemType(Types, 7, 1400));
}

TEST(IdMaps, LinksAreRemappedAndReportedWhenAnyChanged) {
    qarn::TLongIntListCom Items;
    ResetIdMap(Items);
    AddIdPair(Items, 100, 1);
    AddIdPair(Items, 101, 101); // kept its id

    struct TCase {
        TItemLinks Old;
        TItemLinks New;
        bool Changed;
    };
    const TCase Cases[] = {
        {{100, 0, 0}, {1, 0, 0}, true},
        {{0, 0, 0}, {0, 0, 0}, false},
        {{101, 0, 101}, {101, 0, 101}, false},
        // A link to an item of another model becomes 0: that is a change too.
        {{555, 0, 0}, {0, 0, 0}, true},
        {{101, 555, 100}, {101, 0, 1}, true},
    };
    for (const TCase& Case : Cases) {
        TItemLinks Links = Case.Old;
        EXPECT_EQ(RemapLinks(Links, Items), Case.Changed) << Case.Old.Id1 << Case.Old.Id2;
        EXPECT_EQ(Links.Id1, Case.New.Id1);
        EXPECT_EQ(Links.Id2, Case.New.Id2);
        EXPECT_EQ(Links.Id3, Case.New.Id3);
    }
}

} // namespace
