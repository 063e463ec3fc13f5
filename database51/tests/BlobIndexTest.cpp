#include "db51/BlobIndex.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

using namespace db51;

namespace {

// The index must answer as a plain sorted map does, whatever the order of
// additions and removals, across many block splits and removals.
void ExpectSame(const TBlobIndex& index, const std::map<std::int32_t, std::int64_t>& model) {
    ASSERT_EQ(index.Count(), model.size());
    std::size_t rank = 0;
    for (const auto& [id, position] : model) {
        const auto& entry = index.At(rank++);
        ASSERT_EQ(entry.Id, id);
        ASSERT_EQ(entry.Header.Position, position);
    }
    if (!model.empty()) {
        EXPECT_EQ(index.LastId(), model.rbegin()->first);
    }
}

} // namespace

TEST(BlobIndex, AnswersAsASortedMapUnderMixedChanges) {
    struct Case {
        const char* What;
        int Ids;
        int Range;
        bool Ascending;
    };
    const Case cases[] = {
        {"ascending", 5000, 0, true},
        {"random", 6000, 20000, false},
        {"random in a narrow range", 6000, 3000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TBlobIndex index;
        std::map<std::int32_t, std::int64_t> model;
        std::mt19937 random(7);
        for (int i = 0; i < c.Ids; ++i) {
            const std::int32_t id =
                c.Ascending ? i * 3 - 100
                            : static_cast<std::int32_t>(random() % c.Range) - c.Range / 2;
            const bool added = index.Add(id, {i, 1, 1});
            EXPECT_EQ(added, model.emplace(id, i).second);
        }
        ExpectSame(index, model);

        // Walk the ranks while removing every third id seen.
        for (std::size_t rank = 0; rank < index.Count(); ++rank) {
            const std::int32_t id = index.At(rank).Id;
            if (id % 3 == 0) {
                EXPECT_TRUE(index.Remove(id));
                model.erase(id);
                --rank;
            }
        }
        EXPECT_FALSE(index.Remove(c.Range + 1'000'000));
        ExpectSame(index, model);

        // Ids above the last go on at the end, into a last block that
        // removals left part full and then into new ones, while the ranks
        // walked last are remembered.
        const std::int32_t above = model.empty() ? 0 : model.rbegin()->first + 1;
        for (int i = 0; i < 2500; ++i) {
            EXPECT_TRUE(index.Add(above + 2 * i, {-i, 1, 1}));
            model.emplace(above + 2 * i, -i);
            if (i % 700 == 0)
                ExpectSame(index, model);
        }
        ExpectSame(index, model);

        for (const auto& [id, position] : model) {
            const TBlobHeader* found = index.Find(id);
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->Position, position);
            EXPECT_EQ(index.Find(id + 1) != nullptr, model.count(id + 1) == 1);
        }
        TBlobHeader* held = nullptr;
        if (!model.empty()) {
            EXPECT_FALSE(index.Add(model.begin()->first, {}, &held));
            EXPECT_EQ(held->Position, model.begin()->second);
        }

        while (!model.empty()) {
            index.Remove(model.begin()->first);
            model.erase(model.begin());
        }
        ExpectSame(index, model);
        EXPECT_EQ(index.Find(0), nullptr);
    }
}
