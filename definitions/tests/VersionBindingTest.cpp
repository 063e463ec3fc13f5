// Both definition libraries export the same names into one process; each caller
// must reach the library it was linked with.
#include <gtest/gtest.h>

#include <cstdint>
#include <dlfcn.h>

extern "C" bool Bound50HasGroundLevel(std::uint32_t code);
extern "C" bool Bound51HasGroundLevel(std::uint32_t code);

namespace {

TEST(VersionBinding, EachCallerReachesTheLibraryItWasLinkedWith) {
    EXPECT_TRUE(Bound50HasGroundLevel(1200));
    EXPECT_FALSE(Bound51HasGroundLevel(1200));
}

TEST(VersionBinding, EachLibraryCarriesItsOwnSymbolVersion) {
    using TAnswer = bool (*)(std::uint32_t);
    auto* answer50 =
        reinterpret_cast<TAnswer>(dlvsym(RTLD_DEFAULT, "HasGroundLevel", "ZTS_DEFS50"));
    auto* answer51 =
        reinterpret_cast<TAnswer>(dlvsym(RTLD_DEFAULT, "HasGroundLevel", "ZTS_DEFS51"));
    ASSERT_NE(answer50, nullptr);
    ASSERT_NE(answer51, nullptr);
    EXPECT_NE(answer50, answer51);
    EXPECT_TRUE(answer50(1200));
    EXPECT_FALSE(answer51(1200));
}

} // namespace
