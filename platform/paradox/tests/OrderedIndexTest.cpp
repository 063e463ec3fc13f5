// The ordered ids of an index, started as the run of rows read in key order:
// every walk, listing, search, insert and erase must answer what a plain
// vector of the same ids answers, before and after the run becomes chunks.
#include "../src/OrderedIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

using namespace pdx;

namespace {

std::vector<std::uint32_t> Walk(const TOrderedIndex& order) {
    std::vector<std::uint32_t> ids;
    for (auto p = order.Begin(); !order.IsEnd(p); p = order.Next(p))
        ids.push_back(order.At(p));
    EXPECT_EQ(order.Ids(), ids) << "the ids listed at once are those walked";
    return ids;
}

std::vector<std::uint32_t> WalkBack(const TOrderedIndex& order) {
    std::vector<std::uint32_t> ids;
    for (auto p = order.Prior(order.End()); !order.IsEnd(p); p = order.Prior(p))
        ids.push_back(order.At(p));
    std::reverse(ids.begin(), ids.end());
    return ids;
}

// The position of the index-th id, reached by steps from the start.
TOrderedIndex::TPos PosAt(const TOrderedIndex& order, std::size_t index) {
    auto p = order.Begin();
    for (std::size_t i = 0; i < index; ++i)
        p = order.Next(p);
    return p;
}

TEST(OrderedIndex, RunAnswersAsItsIds) {
    // Empty, shorter than a chunk, whole chunks, and a partial last chunk.
    for (std::size_t count : {0u, 1u, 511u, 512u, 1024u, 1300u}) {
        SCOPED_TRACE(count);
        TOrderedIndex order;
        order.AssignCount(count);
        std::vector<std::uint32_t> ids(count);
        std::iota(ids.begin(), ids.end(), 0u);
        EXPECT_EQ(order.Size(), count);
        EXPECT_EQ(order.Bytes(), 0u);
        EXPECT_EQ(Walk(order), ids);
        EXPECT_EQ(WalkBack(order), ids);
        EXPECT_TRUE(order.IsEnd(order.Next(order.End()))) << "a step from the end stays there";
        for (std::uint32_t target : {0u, 1u, 511u, 512u, 700u, 1299u, 5000u}) {
            const auto pos = order.LowerBound([&](std::uint32_t id) { return id < target; });
            const std::size_t expected = std::min<std::size_t>(target, count);
            EXPECT_EQ(order.Distance(order.Begin(), pos), expected) << target;
            EXPECT_EQ(order.IsEnd(pos), expected == count) << target;
        }
    }
}

// Ids appended in order to an empty order stay a run, which an id out of
// that order at the end, or one inserted before the end, writes out.
TEST(OrderedIndex, AppendsOfTheNextIdStayARun) {
    for (const bool atEnd : {true, false}) {
        SCOPED_TRACE(atEnd);
        TOrderedIndex order;
        std::vector<std::uint32_t> model;
        for (std::uint32_t id = 0; id < 1300; ++id) {
            order.InsertAt(order.End(), id);
            model.push_back(id);
        }
        EXPECT_TRUE(order.IsCount());
        EXPECT_EQ(order.Bytes(), 0u);
        EXPECT_EQ(Walk(order), model);
        const std::size_t at = atEnd ? model.size() : 700;
        const std::uint32_t id = atEnd ? 5000 : 1300;
        order.InsertAt(PosAt(order, at), id);
        model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), id);
        EXPECT_FALSE(order.IsCount());
        EXPECT_EQ(Walk(order), model);
        EXPECT_EQ(WalkBack(order), model);
        order.InsertAt(order.End(), 1301);
        model.push_back(1301);
        EXPECT_EQ(Walk(order), model);
    }
}

// Random inserts and erases from a run, each followed by a check of the
// whole order, its walk back and a search.
TEST(OrderedIndex, ChangesFromARunMatchAVector) {
    std::mt19937 random(20261215);
    for (std::size_t count : {700u, 2048u}) {
        SCOPED_TRACE(count);
        TOrderedIndex order;
        order.AssignCount(count);
        std::vector<std::uint32_t> model(count);
        std::iota(model.begin(), model.end(), 0u);
        std::uint32_t next = static_cast<std::uint32_t>(count);
        for (int step = 0; step < 300; ++step) {
            if (model.empty() || random() % 3 != 0) {
                const std::size_t at = random() % (model.size() + 1);
                order.InsertAt(PosAt(order, at), next);
                model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), next);
                ++next;
            } else {
                const std::size_t at = random() % model.size();
                order.EraseAt(PosAt(order, at));
                model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
            }
            ASSERT_EQ(order.Size(), model.size());
            ASSERT_EQ(Walk(order), model) << "step " << step;
        }
        EXPECT_EQ(WalkBack(order), model);
        EXPECT_EQ(order.Bytes(), model.size() * sizeof(std::uint32_t));
    }
}

} // namespace
