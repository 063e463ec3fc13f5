// An index file set in place, entry by entry, holds the bytes the same
// blocks make when the file is built whole.
#include "../src/TableWriter.h"
#include <pdx/Format.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using pdx::TIndexLeaf;

struct TImageCase {
    const char* Name;
    std::uint32_t BlockSize;
    std::uint16_t KeySize;   // one alpha key field
    std::size_t Leaves;      // data blocks
    std::uint32_t MostCount; // records a block may hold, beyond what an entry stores
};

class IndexImage : public ::testing::TestWithParam<TImageCase> {};

TEST_P(IndexImage, SetLeavesHoldTheBytesOfAWholeBuild) {
    const TImageCase& c = GetParam();
    pdx::TTableHeader data;
    data.BlockSize = c.BlockSize;
    data.FileVersionId = 12;
    data.Fields = {{"KEY", pdx::TFieldType::Alpha, c.KeySize, 0, 0}};
    std::mt19937 rng(c.Leaves);
    // The blocks in chain order, numbered in no order, each with the key of
    // its first record.
    std::vector<std::uint16_t> numbers(c.Leaves);
    std::iota(numbers.begin(), numbers.end(), std::uint16_t{1});
    std::shuffle(numbers.begin(), numbers.end(), rng);
    std::vector<std::string> keys(c.Leaves + 1);
    std::vector<std::uint32_t> counts(c.Leaves + 1);
    const auto randomKey = [&] {
        std::string key(c.KeySize, '\0');
        for (char& ch : key)
            ch = static_cast<char>('A' + rng() % 26);
        return key;
    };
    for (std::size_t n = 1; n <= c.Leaves; ++n) {
        keys[n] = randomKey();
        counts[n] = 1 + rng() % c.MostCount;
    }
    const auto leavesNow = [&] {
        std::vector<TIndexLeaf> leaves;
        for (const std::uint16_t n : numbers)
            leaves.push_back({reinterpret_cast<const std::uint8_t*>(keys[n].data()), n, counts[n]});
        return leaves;
    };
    pdx::TIndexLevels kept;
    std::vector<std::uint8_t> image =
        pdx::BuildIndexImage("T.PX", data, pdx::TFileType::PrimaryIndex, 1, leavesNow(), &kept);

    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        // A few blocks change: a count alone, or the first record too; the
        // first block of an index block is among them now and then.
        std::set<std::uint16_t> dirty;
        const std::size_t changes = 1 + rng() % 4;
        for (std::size_t k = 0; k < changes; ++k) {
            const std::size_t at = rng() % 3 == 0 ? 0 : rng() % c.Leaves;
            const std::uint16_t n = numbers[at];
            counts[n] = 1 + rng() % c.MostCount;
            if (rng() % 2 == 0)
                keys[n] = randomKey();
            dirty.insert(n);
        }
        std::vector<TIndexLeaf> changed;
        for (const std::uint16_t n : dirty)
            changed.push_back(
                {reinterpret_cast<const std::uint8_t*>(keys[n].data()), n, counts[n]});
        const std::vector<std::uint8_t> before = image;
        std::vector<std::uint16_t> blocks;
        ASSERT_TRUE(pdx::SetIndexLeaves(image, kept, "T.PX", data, pdx::TFileType::PrimaryIndex, 1,
                                        changed, blocks));
        const std::vector<std::uint8_t> whole =
            pdx::BuildIndexImage("T.PX", data, pdx::TFileType::PrimaryIndex, 1, leavesNow());
        ASSERT_EQ(image, whole);
        // The blocks answered are those whose bytes changed.
        std::vector<std::uint16_t> differ;
        for (std::size_t b = 0; kept.HeadSize + b * c.BlockSize < image.size(); ++b) {
            const auto at = static_cast<std::ptrdiff_t>(kept.HeadSize + b * c.BlockSize);
            if (!std::equal(image.begin() + at, image.begin() + at + c.BlockSize,
                            before.begin() + at))
                differ.push_back(static_cast<std::uint16_t>(b + 1));
        }
        EXPECT_EQ(blocks, differ);
    }
    // Another name in the header: built whole, the image left as it is.
    const std::vector<std::uint8_t> before = image;
    std::vector<std::uint16_t> blocks;
    EXPECT_FALSE(pdx::SetIndexLeaves(image, kept, "U.PX", data, pdx::TFileType::PrimaryIndex, 1, {},
                                     blocks));
    EXPECT_EQ(image, before);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, IndexImage,
    ::testing::Values(TImageCase{"OneBlock", 2048, 8, 20, 100},
                      TImageCase{"TwoLevels", 1024, 20, 200, 60},
                      TImageCase{"ThreeLevels", 1024, 40, 900, 30000},
                      TImageCase{"CountsPastWhatAnEntryStores", 2048, 4, 400, 40000}),
    [](const ::testing::TestParamInfo<TImageCase>& info) { return info.param.Name; });

} // namespace
