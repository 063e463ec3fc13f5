// Both definition libraries export the same names into one process; each caller
// must reach the library it was linked with.
#include <cstdint>
#include <dlfcn.h>
#include <gtest/gtest.h>

extern "C" bool Bound50HasGroundLevel(std::uint32_t Code);
extern "C" bool Bound51HasGroundLevel(std::uint32_t Code);

namespace {

TEST(VersionBinding, EachCallerReachesTheLibraryItWasLinkedWith) {
    EXPECT_TRUE(Bound50HasGroundLevel(1200));
    EXPECT_FALSE(Bound51HasGroundLevel(1200));
}

TEST(VersionBinding, EachLibraryCarriesItsOwnSymbolVersion) {
    using TAnswer = bool (*)(std::uint32_t);
    auto* Answer50 =
        reinterpret_cast<TAnswer>(dlvsym(RTLD_DEFAULT, "HasGroundLevel", "ZTS_DEFS50"));
    auto* Answer51 =
        reinterpret_cast<TAnswer>(dlvsym(RTLD_DEFAULT, "HasGroundLevel", "ZTS_DEFS51"));
    ASSERT_NE(Answer50, nullptr);
    ASSERT_NE(Answer51, nullptr);
    EXPECT_NE(Answer50, Answer51);
    EXPECT_TRUE(Answer50(1200));
    EXPECT_FALSE(Answer51(1200));
}

} // namespace
