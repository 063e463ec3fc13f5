// Default calculation specifications and the industrial-site and building
// blocks of data version 1016.
#include <ByteImage.h>
#include <dbup/AttributeBlocks1016.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace dbup50;

// Builds nine doubles of one value, 9 x 8 = 72 bytes: the body that both the industrial-site and
// building blocks start with.
std::string NineDoubles(double value) {
    ByteImage image;
    for (int i = 0; i < 9; ++i)
        image.Dbl(value);
    return image.Bytes();
}

TEST(AttributeBlocks1016, DefaultSpecificationsOfTheThreeMethods) {
    // Method 257 gets eleven doubles, 11 x 8 = 88 bytes. Methods 258 and 259 share a byte 2, a
    // byte 5 and a double 1.0. Methods 514 and 260 get an empty string.
    ByteImage method257;
    for (double value : {0.0, 5.0, 0.0, 0.0, 0.0, 1.0, 2.0, 3.0, 7.0, 19.0, 46.0})
        method257.Dbl(value);
    EXPECT_EQ(DefaultCalcSpecification1016(257), method257.Bytes());
    EXPECT_EQ(DefaultCalcSpecification1016(257).size(), 88u);
    const std::string methods258And259 = ByteImage().Byte(2).Byte(5).Dbl(1.0).Bytes();
    EXPECT_EQ(DefaultCalcSpecification1016(258), methods258And259);
    EXPECT_EQ(DefaultCalcSpecification1016(259), methods258And259);
    EXPECT_EQ(DefaultCalcSpecification1016(514), "");
    EXPECT_EQ(DefaultCalcSpecification1016(260), "");
}

TEST(AttributeBlocks1016, IndustrialSiteKeepsAWholeBlockAndFillsAnyOther) {
    const std::string whole = NineDoubles(3.25);
    // A 72-byte block that really holds 72 bytes keeps them and gains a trailing double 10.0,
    // giving 80 bytes, with Filled false.
    const TUpgradedBlock kept = IndustrialSiteBlock1016(72, whole);
    EXPECT_EQ(kept.Bytes, whole + ByteImage().Dbl(10.0).Bytes());
    EXPECT_FALSE(kept.Filled);

    // The defaults replace the whole content with ten doubles: two zeros, 0.02, six times 0.05,
    // then 10.0.
    const std::string defaults = ByteImage()
                                     .Dbl(0)
                                     .Dbl(0)
                                     .Dbl(0.02)
                                     .Dbl(0.05)
                                     .Dbl(0.05)
                                     .Dbl(0.05)
                                     .Dbl(0.05)
                                     .Dbl(0.05)
                                     .Dbl(0.05)
                                     .Dbl(10.0)
                                     .Bytes();
    // A 60-byte block, and a block that claims 72 bytes but holds fewer.
    for (const auto& [size, stored] :
         {std::pair{60, whole.substr(0, 60)}, std::pair{72, whole.substr(0, 40)}}) {
        const TUpgradedBlock filled = IndustrialSiteBlock1016(size, stored);
        EXPECT_EQ(filled.Bytes, defaults);
        EXPECT_TRUE(filled.Filled);
    }
}

TEST(AttributeBlocks1016, BuildingLimitIsTwoOrFiveForMethod259AndTwoFor258) {
    struct TCase {
        std::int32_t Method;
        double Limit;
        double Expected;
        bool Filled;
    };
    // Each case stores nine doubles 1.5, then the limit and a byte 9, 81 bytes in all, and only
    // the limit may change. For 259, 3.0 becomes 2.0 and is marked Filled. For 258, both 5.0 and
    // 2.0 become 2.0 and are marked Filled. Small, zero and negative limits pass unchanged, and so
    // does 5.0005 for 259.
    const TCase cases[] = {
        {259, 5.0, 5.0, false},   {259, 2.0, 2.0, false}, {259, 5.0005, 5.0005, false},
        {259, 3.0, 2.0, true},    {259, 0.0, 0.0, false}, {259, 0.001, 0.001, false},
        {258, 5.0, 2.0, true},    {258, 2.0, 2.0, true},  {258, 0.0005, 0.0005, false},
        {259, -4.0, -4.0, false},
    };
    for (const TCase& c : cases) {
        const std::string stored = NineDoubles(1.5) + ByteImage().Dbl(c.Limit).Byte(9).Bytes();
        const TUpgradedBlock block = BuildingBlock1016(81, stored, c.Method);
        const std::string expected = NineDoubles(1.5) + ByteImage().Dbl(c.Expected).Byte(9).Bytes();
        EXPECT_EQ(block.Bytes, expected) << c.Method << " " << c.Limit;
        EXPECT_EQ(block.Filled, c.Filled) << c.Method << " " << c.Limit;
    }
    // A block of 72 bytes, or one claiming 81 but holding only 72, is replaced by nine doubles
    // 0.8, a zero double and a zero byte, and marked Filled.
    const std::string defaults = NineDoubles(0.8) + ByteImage().Dbl(0.0).Byte(0).Bytes();
    for (const auto& [size, stored] :
         {std::pair{72, NineDoubles(1.5)}, std::pair{81, NineDoubles(1.5)}}) {
        const TUpgradedBlock block = BuildingBlock1016(size, stored, 258);
        EXPECT_EQ(block.Bytes, defaults);
        EXPECT_TRUE(block.Filled);
    }
}

} // namespace
