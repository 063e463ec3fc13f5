#include "qarn/L_MEList.h"

#include <gtest/gtest.h>

using namespace qarn;

TEST(MEList, IntegersTrackEqualityAndModifiedEntries) {
    TMEIntegers list;
    int changes = 0;
    list.OnChange = [&] { ++changes; };
    EXPECT_TRUE(list.AllEqual());
    EXPECT_FALSE(list.HasValues());
    list.Add(1);
    list.Add(1);
    EXPECT_TRUE(list.AllEqual());
    list.Add(2);
    EXPECT_FALSE(list.AllEqual());
    EXPECT_TRUE(list.HasValues());
    list.SetAll(5);
    EXPECT_TRUE(list.AllEqual());
    for (int i = 0; i < list.Count(); ++i)
        EXPECT_TRUE(list.Entry(i).IsModified()) << i;
    list.SetAll(1);
    EXPECT_FALSE(list.Entry(0).IsModified());
    EXPECT_TRUE(list.Entry(2).IsModified());
    EXPECT_EQ(changes, 5);
    EXPECT_EQ(list.Value(-1), 0);
    EXPECT_EQ(list.Value(list.Count()), 0);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(list.AllEqual());
    EXPECT_FALSE(list.HasValues());
}

TEST(MEList, DoublesCompareAtTheirDecimals) {
    TMEDoubles list;
    EXPECT_EQ(list.Decimals, 2);
    list.Add(1.004);
    list.Add(0.996);
    EXPECT_TRUE(list.AllEqual());
    EXPECT_DOUBLE_EQ(list.Value(0), 1.0);
    list.Add(1.006);
    EXPECT_FALSE(list.AllEqual());
    EXPECT_DOUBLE_EQ(list.Value(5), 0.0);

    TMEDouble entry(1.0);
    entry.SetValue(1.0 + 1e-12);
    EXPECT_FALSE(entry.IsModified());
    EXPECT_EQ(entry.Value, 1.0);
    entry.SetValue(1.5);
    EXPECT_TRUE(entry.IsModified());
}

TEST(MEList, StringsAndBooleans) {
    TMEStrings strings;
    strings.Add("a");
    strings.Add("A");
    EXPECT_FALSE(strings.AllEqual()); // letter case counts
    EXPECT_EQ(strings.Value(-1), "");
    strings.SetAll("a");
    EXPECT_FALSE(strings.Entry(0).IsModified());
    EXPECT_TRUE(strings.Entry(1).IsModified());

    TMEBooleans booleans;
    booleans.Add(true);
    booleans.Add(false);
    EXPECT_FALSE(booleans.AllEqual());
    EXPECT_TRUE(booleans.Value(0));
    EXPECT_FALSE(booleans.Value(1));
    EXPECT_FALSE(booleans.Value(2));
    booleans.Entry(1).Value = 0x100; // only the low byte is the truth value
    EXPECT_FALSE(booleans.Value(1));
    booleans.SetAll(true);
    EXPECT_TRUE(booleans.Value(1));
    EXPECT_TRUE(booleans.Entry(1).IsModified());
}

TEST(MEList, AssignKeepsLoadedValuesAndState) {
    TMEDoubles source;
    source.Decimals = 3;
    source.Add(1.25);
    source.Add(2.5);
    source.SetAll(3.0);
    TMEDoubles copy;
    copy.Add(9.0);
    copy.Assign(source);
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy.Decimals, 3);
    EXPECT_TRUE(copy.AllEqual());
    EXPECT_EQ(copy.Entry(1).LoadedValue, 2.5);
    EXPECT_EQ(copy.Entry(1).Value, 3.0);
    EXPECT_TRUE(copy.Entry(1).IsModified());

    TMEIntegers integers;
    integers.Add(4);
    integers.Add(7);
    TMEIntegers other;
    other.Assign(integers);
    EXPECT_FALSE(other.AllEqual());
    EXPECT_EQ(other.Value(1), 7);
}
