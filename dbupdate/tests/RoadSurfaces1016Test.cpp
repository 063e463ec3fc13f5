// Road-surface lists of data version 1016 made from those of 1015, and the
// surface reference of road attribute blocks.
#include <dbup/RoadSurfaces1016.h>
#include <testing/VersionContent1016.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace dbup50;
namespace rs = dbup50::road_surface;

// Reads a T from a byte offset with memcpy, in the host's byte order, so the offset need not be
// aligned for T.
template <typename T> T At(const std::string& rec, std::size_t offset) {
    T value{};
    std::memcpy(&value, rec.data() + offset, sizeof value);
    return value;
}

// Reads a length-prefixed string: the byte at offset is the length and the characters follow, so
// the bytes 4, 'M', 'i', 'n', 'e' give "Mine".
std::string ShortString(const std::string& rec, std::size_t offset) {
    return rec.substr(offset + 1, static_cast<std::uint8_t>(rec[offset]));
}

// Term (category, band) of a term table at base, both counted from 1.
double Term(const std::string& rec, std::size_t base, int category, int band) {
    // Each category holds 9 doubles of 8 bytes, 72 bytes in all; category 2, band 5 lies at base +
    // 72 + 32 = base + 104.
    return At<double>(rec, base + 72 * (category - 1) + 8 * (band - 1));
}

// Parses the old bytes and builds the version 1016 list from them, the way the step does.
TNewRoadSurfaceInfo Convert(const std::string& oldBlob) {
    TOldRoadSurfaceInfo old;
    old.LoadFromBytes(oldBlob);
    TNewRoadSurfaceInfo converted;
    converted.ConvertOldSurfaces(old);
    return converted;
}

// There are twelve records of 639 bytes each; the built-ins get ids 1 to 12, flag 1, a short name
// starting with '*' and band 1 at zero in both term tables.
TEST(RoadSurfaces1016, OldBuiltInsBecomeTheTwelveBuiltIns) {
    const TNewRoadSurfaceInfo list = Convert(testing50::OldBuiltInSurfaces());
    ASSERT_EQ(list.Count(), 12u);
    EXPECT_EQ(list.Bytes().size(), 12u * 639u);
    const std::uint8_t speedLaws[] = {0, 0, 0, 1, 1, 2, 2, 2, 2, 2, 2, 2};
    for (std::size_t i = 0; i < 12; ++i) {
        const std::string rec = list.GetSurface(i);
        EXPECT_EQ(At<std::int32_t>(rec, rs::kSurfaceId), static_cast<std::int32_t>(i + 1));
        EXPECT_EQ(rec[rs::kSpeedLaw], speedLaws[i]) << i;
        EXPECT_EQ(rec[rs::kSurfaceFlag], 1) << i;
        EXPECT_EQ(ShortString(rec, rs::kShortName)[0], '*');
        for (int category = 1; category <= 4; ++category) {
            EXPECT_EQ(Term(rec, rs::kConstantTerm, category, 1), 0.0);
            EXPECT_EQ(Term(rec, rs::kSpeedTerm, category, 1), 0.0);
        }
    }
    // Index 3 is id 4; its terms sit in the speed table, and its constant table stays zero.
    const std::string drain90 = list.GetSurface(3);
    EXPECT_EQ(ShortString(drain90, rs::kShortName), "*Drain'90");
    EXPECT_EQ(ShortString(drain90, rs::kLongName), "*Drainage asphalt (RMV 1990)");
    EXPECT_EQ(Term(drain90, rs::kSpeedTerm, 2, 5), -0.015);
    EXPECT_EQ(Term(drain90, rs::kSpeedTerm, 4, 9), -0.04);
    EXPECT_EQ(Term(drain90, rs::kConstantTerm, 2, 5), 0.0);
    const std::string twoLayer = list.GetSurface(9);
    EXPECT_EQ(ShortString(twoLayer, rs::kShortName), "*Two layer");
    EXPECT_EQ(ShortString(twoLayer, rs::kLongName), "*Porous asphalt 4/8 - 11/16");
    EXPECT_EQ(Term(twoLayer, rs::kConstantTerm, 3, 5), -5.7);
    EXPECT_EQ(Term(twoLayer, rs::kConstantTerm, 1, 5), 0.0);
    EXPECT_EQ(Term(list.GetSurface(11), rs::kConstantTerm, 3, 9), -1.9);
    // Bytes behind a name's characters are zero.
    EXPECT_EQ(drain90.substr(rs::kShortName + 10, 1), std::string(1, '\0'));
}

// A user surface with old id 6 becomes id 13 with flag 0; speed law 0 keeps its terms in the
// constant table, laws 1 and 2 both become law 1 with their terms in the speed table, and the
// other table stays all zero.
TEST(RoadSurfaces1016, UserSurfacesMoveUpBySevenWithTheirTermsSplitBySpeedLaw) {
    struct TCase {
        std::uint8_t OldSpeedLaw;
        std::uint8_t NewSpeedLaw;
        std::size_t TermsAt;
        std::size_t ZeroAt;
    };
    const TCase cases[] = {{0, 0, rs::kConstantTerm, rs::kSpeedTerm},
                           {1, 1, rs::kSpeedTerm, rs::kConstantTerm},
                           {2, 1, rs::kSpeedTerm, rs::kConstantTerm}};
    for (const TCase& c : cases) {
        const TNewRoadSurfaceInfo list =
            Convert(testing50::OldBuiltInSurfaces() +
                    testing50::OldRoadSurface(6, "Mine", "My own surface", c.OldSpeedLaw, 2.5, 0));
        ASSERT_EQ(list.Count(), 13u);
        const std::string rec = list.GetSurface(12);
        EXPECT_EQ(At<std::int32_t>(rec, rs::kSurfaceId), 13);
        EXPECT_EQ(ShortString(rec, rs::kShortName), "Mine");
        EXPECT_EQ(ShortString(rec, rs::kLongName), "My own surface");
        EXPECT_EQ(rec[rs::kSpeedLaw], c.NewSpeedLaw);
        EXPECT_EQ(rec[rs::kSurfaceFlag], 0);
        for (int band = 1; band <= 9; ++band) {
            EXPECT_EQ(Term(rec, c.TermsAt, 4, band), 2.5);
            EXPECT_EQ(Term(rec, c.ZeroAt, 4, band), 0.0);
        }
    }
}

TEST(RoadSurfaces1016, PartialRecordsAndOverlongNamesAreNotCarried) {
    // 700 bytes: one whole old record and 349 bytes that are none.
    std::string blob = testing50::OldRoadSurface(9, "Nine", "Surface nine", 0, 1.0, 1);
    // The record takes 700 - 349 = 351 bytes, so the filler is one byte short of a second record.
    blob += std::string(349, '\x7F');
    // A stored length byte above the field's size is limited to the field.
    blob[4] = static_cast<char>(200);
    // The blob has no built-ins of its own, yet the result still starts with the twelve; old id 9
    // becomes 16, and its short-name length byte of 200 is cut to 10.
    const TNewRoadSurfaceInfo list = Convert(blob);
    ASSERT_EQ(list.Count(), 13u);
    const std::string rec = list.GetSurface(12);
    EXPECT_EQ(At<std::int32_t>(rec, rs::kSurfaceId), 16);
    EXPECT_EQ(static_cast<std::uint8_t>(rec[rs::kShortName]), 10);
    // 350 bytes is one byte short of a record, so only the built-ins remain.
    EXPECT_EQ(Convert(std::string(350, '\x7F')).Count(), 12u);
}

// The surface id is the int32 at byte 3; ids 3 and 5 stay, 6 becomes 13 and 40 becomes 47, while a
// declared size other than 263, or a 100-byte block, leaves the id alone; a 300-byte block of size
// 263 is still renumbered.
TEST(RoadSurfaces1016, RoadBlocksReferToTheRenumberedSurface) {
    struct TCase {
        std::int32_t Size;
        std::size_t Bytes;
        std::int32_t Surface;
        std::int32_t Expected;
    };
    const TCase cases[] = {{263, 263, 3, 3},   {263, 263, 5, 5}, {263, 263, 6, 13},
                           {263, 300, 40, 47}, {200, 263, 6, 6}, {263, 100, 6, 6}};
    for (const TCase& c : cases) {
        std::string block(c.Bytes, '\x11');
        // Every case here is long enough to hold the id; the guard keeps memcpy inside the string.
        if (block.size() >= 7)
            std::memcpy(block.data() + 3, &c.Surface, 4);
        const std::string before = block;
        const bool changed = RenumberRoadSurface(c.Size, block);
        // The return value is true exactly when the id changed.
        EXPECT_EQ(changed, c.Expected != c.Surface);
        EXPECT_EQ(At<std::int32_t>(block, 3), c.Expected);
        EXPECT_EQ(block.size(), before.size());
        // Only the four id bytes at 3 to 6 may change; everything after them must match the copy
        // taken before.
        EXPECT_EQ(block.substr(7), before.substr(7));
    }
}

} // namespace
