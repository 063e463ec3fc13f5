#include <morvane/IdMaps.h>

#include <gtest/gtest.h>

using namespace morvane;

namespace {

TEST(IdMaps, TranslatesKnownIdsAndAnswersZeroOtherwise) {
    qarn::TLongIntListCom map;
    ResetIdMap(map);
    // Pairs arrive in any order; the map stays sorted for binary search.
    AddIdPair(map, 30, 3);
    AddIdPair(map, 10, 1);
    AddIdPair(map, 20, 2);
    AddIdPair(map, 10, 99); // a second pair for an old id keeps the first
    EXPECT_TRUE(map.Sorted());
    EXPECT_EQ(TranslateId(map, 10), 1);
    EXPECT_EQ(TranslateId(map, 20), 2);
    EXPECT_EQ(TranslateId(map, 30), 3);
    EXPECT_EQ(TranslateId(map, 0), 0);
    EXPECT_EQ(TranslateId(map, 25), 0);
    EXPECT_TRUE(HasId(map, 30));
    EXPECT_FALSE(HasId(map, 31));

    ResetIdMap(map);
    EXPECT_EQ(TranslateId(map, 10), 0);
}

TEST(IdMaps, NewIdIsReusedOnlyForAnItemOfTheSameType) {
    qarn::TLongIntListCom types;
    ResetIdMap(types);
    EXPECT_TRUE(CheckItemType(types, 7, 200)) << "an id no item has yet is free";
    AddIdPair(types, 7, 200);
    EXPECT_TRUE(CheckItemType(types, 7, 200));
    EXPECT_FALSE(CheckItemType(types, 7, 1400));
}

TEST(IdMaps, LinksAreRemappedAndReportedWhenAnyChanged) {
    qarn::TLongIntListCom items;
    ResetIdMap(items);
    AddIdPair(items, 100, 1);
    AddIdPair(items, 101, 101); // kept its id

    struct TCase {
        TItemLinks Old;
        TItemLinks New;
        bool Changed;
    };
    const TCase cases[] = {
        {{100, 0, 0}, {1, 0, 0}, true},
        {{0, 0, 0}, {0, 0, 0}, false},
        {{101, 0, 101}, {101, 0, 101}, false},
        // A link to an item of another model becomes 0: that is a change too.
        {{555, 0, 0}, {0, 0, 0}, true},
        {{101, 555, 100}, {101, 0, 1}, true},
    };
    for (const TCase& testCase : cases) {
        TItemLinks links = testCase.Old;
        EXPECT_EQ(RemapLinks(links, items), testCase.Changed)
            << testCase.Old.Id1 << testCase.Old.Id2;
        EXPECT_EQ(links.Id1, testCase.New.Id1);
        EXPECT_EQ(links.Id2, testCase.New.Id2);
        EXPECT_EQ(links.Id3, testCase.New.Id3);
    }
}

} // namespace
