// The packed list: one value inside the list, more in one block that grows
// as a vector's does, exact room on request and on copy, and inserts of the
// list's own values.
#include <plat/PackedList.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

struct TNode {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::int32_t M = 0;
    std::int32_t H = 0;
    friend bool operator==(const TNode&, const TNode&) = default;
};

using TNodes = plat::TPackedList<TNode>;

TNode Node(int n) {
    return {n, -n, 2 * n, 3 * n};
}

std::vector<int> Xs(const TNodes& nodes) {
    std::vector<int> xs;
    for (const TNode& node : nodes.Items())
        xs.push_back(node.X);
    return xs;
}

TNodes Numbered(int count) {
    TNodes nodes;
    for (int n = 0; n < count; ++n)
        nodes.Add(Node(n));
    return nodes;
}

TEST(PackedList, OneValueStaysInsideAndMoreGrowABlock) {
    TNodes nodes;
    EXPECT_TRUE(nodes.IsEmpty());
    nodes.Add(Node(7));
    EXPECT_EQ(nodes.Capacity(), 1);
    EXPECT_EQ(nodes[0], Node(7));
    const auto* inside = reinterpret_cast<const unsigned char*>(nodes.Data());
    const auto* self = reinterpret_cast<const unsigned char*>(&nodes);
    EXPECT_TRUE(inside >= self && inside < self + sizeof(nodes));

    nodes.Add(Node(8));
    EXPECT_EQ(nodes.Capacity(), 2);
    EXPECT_EQ(Xs(nodes), (std::vector<int>{7, 8}));
    nodes.Clear();
    EXPECT_EQ(nodes.Count(), 0);
    EXPECT_EQ(nodes.Capacity(), 2);
}

// Adds, inserts at both ends and in the middle, and deletes, over enough
// values to grow the block many times, against a vector doing the same.
TEST(PackedList, ManyEditsKeepTheOrderOfAVector) {
    TNodes nodes;
    std::vector<TNode> expected;
    for (int n = 0; n < 5000; ++n) {
        const int where = n % 3 == 0 ? 0 : n % 3 == 1 ? nodes.Count() : nodes.Count() / 2;
        nodes.Insert(where, Node(n));
        expected.insert(expected.begin() + where, Node(n));
        if (n % 7 == 6) {
            nodes.Delete(nodes.Count() / 3);
            expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(expected.size() / 3));
        }
    }
    ASSERT_EQ(nodes.Count(), static_cast<int>(expected.size()));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), nodes.Items().begin()));
    EXPECT_LT(nodes.Capacity(), 2 * nodes.Count());
}

TEST(PackedList, ReserveAndCopyGiveExactRoom) {
    TNodes nodes;
    nodes.Reserve(10);
    EXPECT_EQ(nodes.Capacity(), 10);
    for (int n = 0; n < 10; ++n)
        nodes.Add(Node(n));
    EXPECT_EQ(nodes.Capacity(), 10);
    nodes.Reserve(4); // never shrinks
    EXPECT_EQ(nodes.Capacity(), 10);

    const TNodes grown = Numbered(9); // grown by doubling to 16
    const TNodes copy = grown;
    EXPECT_EQ(copy.Capacity(), 9);
    EXPECT_EQ(Xs(copy), Xs(grown));
    TNodes assigned = Numbered(2);
    assigned = grown;
    EXPECT_EQ(Xs(assigned), Xs(grown));
    assigned[0] = Node(99);
    EXPECT_EQ(grown[0], Node(0));
    TNodes single = Numbered(1);
    const TNodes singleCopy = single;
    EXPECT_EQ(singleCopy.Capacity(), 1);
    EXPECT_EQ(singleCopy[0], Node(0));
}

TEST(PackedList, MoveTakesTheBlockOrTheInsideValue) {
    TNodes many = Numbered(20);
    const TNode* block = many.Data();
    TNodes taken(std::move(many));
    EXPECT_EQ(taken.Data(), block);
    EXPECT_EQ(taken.Count(), 20);
    EXPECT_EQ(many.Count(), 0); // a moved-from list is empty

    TNodes one = Numbered(1);
    TNodes target = Numbered(5);
    target = std::move(one);
    EXPECT_EQ(Xs(target), (std::vector<int>{0}));
    EXPECT_EQ(target.Capacity(), 1);
    target = std::move(taken);
    EXPECT_EQ(target.Count(), 20);
    EXPECT_EQ(target[19], Node(19));
}

// The list's own values inserted into it, with room to spare and with a
// block that must grow (where the old block goes while they are copied).
TEST(PackedList, InsertingItsOwnValues) {
    for (const bool spare : {true, false}) {
        TNodes nodes = Numbered(4);
        if (spare)
            nodes.Reserve(16);
        nodes.InsertRange(1, nodes.Items().subspan(2, 2));
        nodes.InsertRange(nodes.Count(), nodes.Items());
        EXPECT_EQ(Xs(nodes), (std::vector<int>{0, 2, 3, 1, 2, 3, 0, 2, 3, 1, 2, 3})) << spare;
    }
}

TEST(PackedList, ResizeFillsOrDrops) {
    TNodes nodes = Numbered(2);
    nodes.Resize(5, Node(-1));
    EXPECT_EQ(Xs(nodes), (std::vector<int>{0, 1, -1, -1, -1}));
    nodes.Resize(1, Node(-2));
    EXPECT_EQ(Xs(nodes), (std::vector<int>{0}));
    TNodes empty;
    empty.Resize(1, Node(4));
    EXPECT_EQ(Xs(empty), (std::vector<int>{4}));
}

} // namespace
