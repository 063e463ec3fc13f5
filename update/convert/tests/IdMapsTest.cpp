#include <morvane/IdMaps.h>

#include <gtest/gtest.h>

using namespace morvane;

namespace {

TEST(IdMaps, TranslatesKnownIdsAndAnswersZeroOtherwise) {
    TIdPairMap map;
    // Pairs arrive in any order, before, between and after those held; the
    // map stays sorted for binary search.
    map.Add(30, 3);
    map.Add(10, 1);
    map.Add(40, 4);
    map.Add(20, 2);
    map.Add(10, 99); // a second pair for an old id keeps the first
    map.Add(40, 98);
    EXPECT_EQ(map.Count(), 4);
    EXPECT_EQ(TranslateId(map, 10), 1);
    EXPECT_EQ(TranslateId(map, 20), 2);
    EXPECT_EQ(TranslateId(map, 30), 3);
    EXPECT_EQ(TranslateId(map, 40), 4);
    EXPECT_EQ(TranslateId(map, 0), 0);
    EXPECT_EQ(TranslateId(map, 25), 0);
    EXPECT_EQ(TranslateId(map, 50), 0);
    EXPECT_TRUE(map.Contains(30));
    EXPECT_FALSE(map.Contains(31));

    map.Clear();
    EXPECT_EQ(TranslateId(map, 10), 0);
}

TEST(IdMaps, NewIdIsReusedOnlyForAnItemOfTheSameType) {
    TIdPairMap types;
    EXPECT_TRUE(CheckItemType(types, 7, 200)) << "an id no item has yet is free";
    types.Add(7, 200);
    EXPECT_TRUE(CheckItemType(types, 7, 200));
    EXPECT_FALSE(CheckItemType(types, 7, 1400));
}

TEST(IdMaps, LinksAreRemappedAndReportedWhenAnyChanged) {
    TIdPairMap items;
    items.Add(100, 1);
    items.Add(101, 101); // kept its id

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
