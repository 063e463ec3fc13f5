// The compact id containers of the element caches, checked step by step
// against an ordered map over mixed adds (in and out of order), removals (some
// taking the value they remove) and re-adds, enough of them to merge the tail
// and drop gaps many times.
#include "morvane/IdMap.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <utility>
#include <vector>

namespace {

using morvane::TIdMap;

std::vector<std::pair<std::int32_t, int>> Walk(const TIdMap<int>& map) {
    std::vector<std::pair<std::int32_t, int>> entries;
    map.ForEach([&entries](std::int32_t id, int value) { entries.emplace_back(id, value); });
    return entries;
}

std::vector<std::pair<std::int32_t, int>> Walk(const std::map<std::int32_t, int>& map) {
    return {map.begin(), map.end()};
}

struct TMixCase {
    const char* Name;
    int AscendingPercent; // of the adds: ids above every id so far
    int ErasePercent;     // of all steps
    // Removals take the lowest id held, as a model released in load order.
    bool RemovesLowestFirst;
};

TEST(IdMap, KeepsTheContentOfAnOrderedMapOverMixedChanges) {
    const TMixCase cases[] = {
        {"mostly ascending", 90, 10, false},
        {"random order", 0, 20, false},
        {"add, remove, re-add", 30, 45, false},
        {"removed lowest first, some re-added", 70, 45, true},
    };
    for (const TMixCase& mix : cases) {
        SCOPED_TRACE(mix.Name);
        std::mt19937 random(7);
        std::uniform_int_distribution<int> percent(0, 99);
        TIdMap<int> map;
        std::map<std::int32_t, int> expected;
        std::int32_t top = -300;
        for (int step = 0; step < 6000; ++step) {
            std::int32_t id = percent(random) < mix.AscendingPercent
                                  ? (top += 1 + percent(random) % 3)
                                  : std::uniform_int_distribution<std::int32_t>(-300, top)(random);
            const bool removes = percent(random) < mix.ErasePercent;
            if (removes && mix.RemovesLowestFirst && !expected.empty())
                id = expected.begin()->first;
            if (removes) {
                // Every other removal takes the value: the one the id held.
                const auto held = expected.find(id);
                const bool present = held != expected.end();
                if (step % 2 == 0) {
                    int taken = -1;
                    ASSERT_EQ(map.Take(id, [&taken](int value) { taken = value; }), present)
                        << "step " << step;
                    ASSERT_EQ(taken, present ? held->second : -1) << "step " << step;
                } else {
                    ASSERT_EQ(map.Erase(id), present) << "step " << step;
                }
                if (present)
                    expected.erase(held);
            } else {
                const auto [value, isNew] = map.Insert(id);
                const bool expectedNew = !expected.count(id);
                ASSERT_EQ(isNew, expectedNew) << "step " << step;
                if (isNew)
                    *value = step;
                ASSERT_EQ(*value, expected.emplace(id, step).first->second) << "step " << step;
            }
            const int* found = map.Find(id);
            ASSERT_EQ(found != nullptr, expected.count(id) == 1) << "step " << step;
            ASSERT_EQ(map.Size(), static_cast<int>(expected.size()));
            if (step % 500 == 0) {
                ASSERT_EQ(Walk(map), Walk(expected)) << "step " << step;
            }
        }
        EXPECT_EQ(Walk(map), Walk(expected));
        for (const auto& [id, value] : expected) {
            ASSERT_NE(map.Find(id), nullptr);
            EXPECT_EQ(*map.Find(id), value);
        }
    }
}

TEST(IdMap, KidIndexFindsTheFirstKidAddedForAnId) {
    int first = 1;
    int second = 2;
    int other = 3;
    morvane::TKidIndex<int> index;
    EXPECT_FALSE(index.IsBuilt());
    index.Build([&](auto add) {
        add(-4, &first);
        add(-1, &other);
        add(-4, &second);
    });
    EXPECT_TRUE(index.IsBuilt());
    EXPECT_EQ(index.Find(-4), &first);
    EXPECT_EQ(index.Find(-1), &other);
    EXPECT_EQ(index.Find(-2), nullptr);
    index.Drop();
    EXPECT_FALSE(index.IsBuilt());
}

} // namespace
