#include "plat/Stream.h"
#include "qarn/L_IdList.h"
#include <ScratchDir.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

using namespace qarn;

namespace {

std::vector<std::int32_t> Ids(TLongIntListCom& list) {
    std::vector<std::int32_t> ids;
    for (int i = 0; i < list.Count(); ++i)
        ids.push_back(list.Get(i));
    return ids;
}

std::string ErrorText(const std::function<void()>& action) {
    try {
        action();
    } catch (const EStringListError& e) {
        return e.what();
    }
    return "";
}

} // namespace

// Add, Find and IndexOf under each duplicate policy of a sorted list holding 3, 5, 7.
TEST(IdList, DuplicatePolicies) {
    struct Case {
        TDuplicates Policy;
        std::vector<std::int32_t> AfterAdd; // after Add (5)
        int AddIndex;                       // answer of Add (5), -1 when it raises
        int FindIndex;                      // Find (5) afterwards
    };
    const Case cases[] = {
        {dupIgnore, {3, 5, 7}, 1, 1},
        {dupAccept, {3, 5, 5, 7}, 1, 1},
        {dupError, {3, 5, 7}, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Policy));
        TLongIntListCom list;
        list.SetSorted(true);
        list.SetDuplicates(c.Policy);
        for (const std::int32_t id : {7, 3, 5})
            list.Add(id);
        if (c.AddIndex < 0) {
            EXPECT_EQ(ErrorText([&] { list.Add(5); }), "String list does not allow duplicates");
        } else {
            EXPECT_EQ(list.Add(5), c.AddIndex);
        }
        EXPECT_EQ(Ids(list), c.AfterAdd);
        int index = -1;
        EXPECT_TRUE(list.Find(5, index));
        EXPECT_EQ(index, c.FindIndex);
        EXPECT_EQ(list.IndexOf(5), c.FindIndex);
        EXPECT_FALSE(list.Find(6, index));
        EXPECT_EQ(index, static_cast<int>(c.AfterAdd.size()) - 1);
        EXPECT_EQ(list.IndexOf(6), -1);
        // Past the last id and at it, where a search may be cut short.
        EXPECT_FALSE(list.Find(8, index));
        EXPECT_EQ(index, static_cast<int>(c.AfterAdd.size()));
        EXPECT_TRUE(list.Find(7, index));
        EXPECT_EQ(index, static_cast<int>(c.AfterAdd.size()) - 1);
        EXPECT_EQ(list.Add(9), static_cast<int>(c.AfterAdd.size()));
    }
}

TEST(IdList, DuplicateAcceptInsertsBeforeEqualIds) {
    TLongIntListCom list;
    list.SetSorted(true);
    list.SetDuplicates(dupAccept);
    int a = 0, b = 0;
    list.AddObject(5, &a);
    list.AddObject(5, &b);
    list.Add(5);
    EXPECT_EQ(list.GetObject(0), nullptr);
    EXPECT_EQ(list.GetObject(1), &b);
    EXPECT_EQ(list.GetObject(2), &a);
}

TEST(IdList, AddObjectUnderIgnoreReplacesTheObject) {
    TLongIntListCom list;
    list.SetSorted(true);
    int a = 0, b = 0;
    EXPECT_EQ(list.AddObject(5, &a), 0);
    EXPECT_EQ(list.AddObject(5, &b), 0);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetObject(0), &b);
}

TEST(IdList, FindOnEmptyAndUnsortedLists) {
    TLongIntListCom list;
    int index = 99;
    EXPECT_FALSE(list.Find(4, index));
    EXPECT_EQ(index, -1);
    list.SetSorted(true);
    EXPECT_FALSE(list.Find(4, index));
    EXPECT_EQ(index, 0);
}

TEST(IdList, SortedSwitchAndOperationsRefusedOnSortedLists) {
    TLongIntListCom list;
    for (const std::int32_t id : {9, -4, 7, 0, 7, 2})
        list.Add(id);
    list.SetSorted(true);
    EXPECT_EQ(Ids(list), (std::vector<std::int32_t>{-4, 0, 2, 7, 7, 9}));
    for (const auto& action :
         std::vector<std::function<void()>>{[&] { list.Insert(0, 1); }, [&] { list.Put(0, 1); },
                                            [&] { list.Exchange(0, 5); }, [&] { list.Move(0, 5); }})
        EXPECT_EQ(ErrorText(action), "Operation not allowed on sorted list");
    EXPECT_EQ(Ids(list), (std::vector<std::int32_t>{-4, 0, 2, 7, 7, 9}));

    list.SetSorted(false);
    list.Add(1);
    EXPECT_EQ(Ids(list), (std::vector<std::int32_t>{-4, 0, 2, 7, 7, 9, 1}));
}

TEST(IdList, IndexChecks) {
    TLongIntListCom list;
    list.Add(1);
    list.Insert(list.Count(), 2);
    EXPECT_EQ(Ids(list), (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(ErrorText([&] { list.Insert(3, 9); }), "List index out of bounds (3)");
    EXPECT_EQ(ErrorText([&] { list.Get(-1); }), "List index out of bounds (-1)");
    EXPECT_EQ(ErrorText([&] { list.Delete(2); }), "List index out of bounds (2)");
    EXPECT_EQ(ErrorText([&] { list.Exchange(0, 2); }), "List index out of bounds (2)");
}

TEST(IdList, ExchangeMoveAndRemoveCarryObjects) {
    TLongIntListCom list;
    int a = 0, b = 0, c = 0;
    list.AddObject(10, &a);
    list.AddObject(20, &b);
    list.AddObject(30, &c);
    list.Exchange(0, 2);
    EXPECT_EQ(Ids(list), (std::vector<std::int32_t>{30, 20, 10}));
    EXPECT_EQ(list.GetObject(0), &c);
    list.Move(0, 2);
    EXPECT_EQ(Ids(list), (std::vector<std::int32_t>{20, 10, 30}));
    EXPECT_EQ(list.GetObject(2), &c);
    EXPECT_EQ(list.Remove(10), 1);
    EXPECT_EQ(list.Remove(10), -1);
    EXPECT_EQ(Ids(list), (std::vector<std::int32_t>{20, 30}));
}

TEST(IdList, CapacityGrowthSequence) {
    TLongIntListCom list;
    std::vector<int> capacities;
    for (int i = 0; i < 95; ++i) {
        list.Add(i);
        if (capacities.empty() || capacities.back() != list.Capacity())
            capacities.push_back(list.Capacity());
    }
    EXPECT_EQ(capacities, (std::vector<int>{4, 8, 12, 28, 44, 60, 76, 95}));
    list.Clear();
    EXPECT_EQ(list.Capacity(), 0);
}

TEST(IdList, TextFormAndBadLines) {
    TLongIntListCom list;
    list.SetTextStr("12\r\nx\n\n-3\r");
    EXPECT_EQ(Ids(list), (std::vector<std::int32_t>{12, -3}));
    EXPECT_EQ(list.GetTextStr(), "12\r\n-3\r\n");

    // Blanks, signs and hexadecimal convert; trailing text, overflow and text
    // after a zero character do not.
    list.SetTextStr("  7\r\n+8\r\n$1F\r\n-$10\r\n2147483647\r\n-2147483648\r\n2147483648\r\n"
                    "5 \r\n1e3\r\n$\r\n--1\r\n9\0"
                    "10\r\n");
    EXPECT_EQ(Ids(list), (std::vector<std::int32_t>{7, 8, 31, -16, INT32_MAX, INT32_MIN, 9}));

    TLongIntListCom empty;
    EXPECT_EQ(empty.GetTextStr(), "");

    TLongIntListCom strict;
    strict.SetSorted(true);
    strict.SetDuplicates(dupError);
    strict.SetTextStr("5\r\n5");
    EXPECT_EQ(Ids(strict), (std::vector<std::int32_t>{5}));
}

TEST(IdList, StreamAndFileHoldExactlyTheText) {
    TLongIntListCom list;
    list.Add(-1);
    list.Add(400);
    plat::TMemoryStream stream(std::string("head"));
    stream.SetPosition(4);
    list.SaveToStream(stream);
    EXPECT_EQ(stream.Bytes(), "head-1\r\n400\r\n");

    TLongIntListCom loaded;
    stream.SetPosition(4);
    loaded.LoadFromStream(stream);
    EXPECT_EQ(Ids(loaded), (std::vector<std::int32_t>{-1, 400}));

    const TScratchDir scratch("idlist");
    const auto file = scratch / "idlist.txt";
    list.SaveToFile(file);
    TLongIntListCom fromFile;
    fromFile.LoadFromFile(file);
    EXPECT_EQ(Ids(fromFile), (std::vector<std::int32_t>{-1, 400}));
    std::filesystem::remove(file);
    EXPECT_THROW(fromFile.LoadFromFile(file), plat::EFOpenError);
}

TEST(IdList, EventsFireAroundChangesAndOnceForNestedUpdates) {
    TLongIntListCom list;
    std::string trace;
    list.OnChanging = [&](TLongIntListCom* sender) {
        EXPECT_EQ(sender, &list);
        trace += "<";
    };
    list.OnChange = [&](TLongIntListCom*) { trace += ">"; };
    list.Add(1);
    EXPECT_EQ(trace, "<>");

    trace.clear();
    list.BeginUpdate();
    list.BeginUpdate();
    list.Add(2);
    list.Delete(0);
    list.EndUpdate();
    EXPECT_EQ(trace, "<");
    list.EndUpdate();
    EXPECT_EQ(trace, "<>");

    trace.clear();
    list.SetTextStr("1\r\n2\r\n3");
    EXPECT_EQ(trace, "<>");

    trace.clear();
    TLongIntListCom empty;
    empty.OnChange = list.OnChange;
    empty.Clear();
    EXPECT_EQ(trace, "");
}

TEST(IdList, AssignListCopiesIdsAndObjects) {
    TLongIntListCom source;
    int a = 0;
    source.AddObject(3, &a);
    source.Add(1);
    auto* target = new TLongIntListCom;
    target->Add(99);
    target->SetSorted(true);
    target->AssignList(source);
    EXPECT_EQ(Ids(*target), (std::vector<std::int32_t>{1, 3}));
    EXPECT_EQ(target->GetObject(1), &a);
    target->Release();
}

TEST(IdList, SortHandlesLargeAndOrderedInput) {
    TLongIntListCom list;
    for (int i = 0; i < 100000; ++i)
        list.Add((i * 7919) % 100003 - 50000);
    list.SetSorted(true);
    for (int i = 1; i < list.Count(); ++i)
        ASSERT_LE(list.Get(i - 1), list.Get(i));
    int index = 0;
    EXPECT_TRUE(list.Find(list.Get(5000), index));
}
