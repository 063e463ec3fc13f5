// The facts the parts of a table's store check of their own state (the
// image of the table, the orders of its indexes): each holds of a store in
// order, and each fault planted is named by the fact it breaks.
#include "../src/TableStore.h"

#include <gtest/gtest.h>

#include <functional>

using namespace pdx;

namespace {

// Rows 0 to 3 of ID (long), NAME (alpha, required) and N (auto-increment),
// row 2 deleted; the letters without a capital counted, the validity read.
struct TImageInOrder {
    TStoreImage Image;
    TImageInOrder() {
        Image.Header.RecordSize = 18;
        Image.Header.Fields = {{"ID", TFieldType::Long, 4, 0, 0},
                               {"NAME", TFieldType::Alpha, 10, 0, 4},
                               {"N", TFieldType::AutoInc, 4, 0, 14}};
        Image.Pool.Reset(Image.Header.RecordSize, 4);
        Image.Sequence.Reset(0, 4);
        Image.NextSequence = 4;
        Image.MarkRowsUpTo(4);
        Image.FreeRow(2);
        Image.AlphaFields = {1};
        Image.AutoIncFields = {2};
        Image.Unfolded.assign(3, 0);
        Image.UnfoldedCounted = true;
        Image.Validity.Fields.resize(3);
        Image.Validity.Fields[1].Required = true;
        Image.RequiredFields = {1};
        Image.ValidityRead = true;
    }
};

// The orders of that table's three live rows (0, 1, 3) keyed by ID: the
// primary order, a secondary one navigated in with a row waiting to join
// it, one not built yet; the data file's two blocks laid out, with the key
// of the first record of each.
struct TOrdersInOrder {
    static constexpr std::size_t kLiveRows = 3;
    TStoreOrders Orders;
    TOrdersInOrder() {
        TStoreIndex primary;
        primary.Parts = {{0, 4}};
        primary.Order.Assign({0, 1, 3});
        primary.Built = true;
        TStoreIndex byName;
        byName.Order.Assign({3, 1});
        byName.Pending = {0};
        byName.Built = true;
        TStoreIndex unbuilt;
        Orders.Indexes.push_back(std::move(primary));
        Orders.Indexes.push_back(std::move(byName));
        Orders.Indexes.push_back(std::move(unbuilt));
        Orders.MoveReader(0, 1);
        Orders.Layout.Pack({0, 1, 3}, 2, 4);
        Orders.Firsts.Generation = Orders.Layout.Generation();
        Orders.Firsts.Bytes.resize(Orders.Layout.BlockCount() * 4);
    }
};

template <class TPart> struct TPlantedFault {
    const char* Fact; // the fact the fault breaks
    std::function<void(TPart&)> Plant;
};

} // namespace

TEST(StoreParts, TheImageNamesTheFactEachPlantedFaultBreaks) {
    EXPECT_EQ(TImageInOrder().Image.BrokenFact(), nullptr);
    EXPECT_EQ(TImageInOrder().Image.LiveRowCount(), 3u);
    const TPlantedFault<TStoreImage> faults[] = {
        {"every row has its free mark", [](TStoreImage& i) { i.IsFree.resize(3); }},
        {"the pool has room for every row", [](TStoreImage& i) { i.Pool.Reset(18, 3); }},
        {"no more rows are free than there are rows",
         [](TStoreImage& i) {
             i.FreeRows = {2, 2, 2, 2, 2};
         }},
        {"a free row is marked free", [](TStoreImage& i) { i.FreeRows.push_back(3); }},
        {"a free row is marked free", [](TStoreImage& i) { i.FreeRows.push_back(4); }},
        {"a table made empty holds no row", [](TStoreImage& i) { i.CreatedEmpty = true; }},
        {"the letters without a capital are counted per field",
         [](TStoreImage& i) { i.Unfolded.pop_back(); }},
        {"the alpha and auto-increment fields named are the header's",
         [](TStoreImage& i) { i.AlphaFields.push_back(0); }},
        {"the alpha and auto-increment fields named are the header's",
         [](TStoreImage& i) { i.AutoIncFields.push_back(3); }},
        {"the validity checks are one per field",
         [](TStoreImage& i) { i.Validity.Fields.pop_back(); }},
        {"a field noted as required is required by the checks",
         [](TStoreImage& i) { i.RequiredFields.push_back(0); }},
    };
    for (const auto& fault : faults) {
        TImageInOrder made;
        fault.Plant(made.Image);
        const char* fact = made.Image.BrokenFact();
        ASSERT_NE(fact, nullptr) << fault.Fact;
        EXPECT_STREQ(fact, fault.Fact);
    }
}

TEST(StoreParts, TheOrdersNameTheFactEachPlantedFaultBreaks) {
    EXPECT_EQ(TOrdersInOrder().Orders.BrokenFact(TOrdersInOrder::kLiveRows), nullptr);
    const TPlantedFault<TStoreOrders> faults[] = {
        {"blocks as read wait to be laid out only while no layout is known",
         [](TStoreOrders& o) {
             o.ReadBlocks.push_back({1, 2});
         }},
        {"the record order is built", [](TStoreOrders& o) { o.Indexes[0].Built = false; }},
        {"rows wait to join only a built order",
         [](TStoreOrders& o) { o.Indexes[2].Pending.push_back(1); }},
        {"a built order holds every live row",
         [](TStoreOrders& o) {
             o.Indexes[0].Order.Assign({0, 1});
         }},
        {"a built order holds every live row",
         [](TStoreOrders& o) { o.Indexes[1].Pending.push_back(2); }},
        {"no secondary index is held before its files are read",
         [](TStoreOrders& o) { o.SecondariesUnread = true; }},
        {"the record order counts no reader", [](TStoreOrders& o) { o.Readers[0] = 1; }},
        {"an open navigates in an index held", [](TStoreOrders& o) { o.MoveReader(0, 3); }},
        {"the first records are one for each block of their layout",
         [](TStoreOrders& o) { o.Firsts.Bytes.resize(4); }},
    };
    for (const auto& fault : faults) {
        TOrdersInOrder made;
        fault.Plant(made.Orders);
        const char* fact = made.Orders.BrokenFact(TOrdersInOrder::kLiveRows);
        ASSERT_NE(fact, nullptr) << fault.Fact;
        EXPECT_STREQ(fact, fault.Fact);
    }
}

// Orders dropped to be read again, and first records taken under a layout
// since forgotten, are no fault: the next read or write makes them anew.
TEST(StoreParts, OrdersDroppedOrOutdatedTellNothing) {
    TOrdersInOrder dropped;
    dropped.Orders.Indexes.clear();
    EXPECT_EQ(dropped.Orders.BrokenFact(TOrdersInOrder::kLiveRows), nullptr);
    TOrdersInOrder forgotten;
    forgotten.Orders.ForgetLayouts();
    forgotten.Orders.Firsts.Bytes.resize(4);
    EXPECT_EQ(forgotten.Orders.BrokenFact(TOrdersInOrder::kLiveRows), nullptr);
}
